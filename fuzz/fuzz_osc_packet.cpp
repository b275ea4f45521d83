// Any bytes: the decoder gives a whole message or nothing, and a decoded message re-encodes to
// exactly the bytes it came from (padding, tags and float bit patterns included).
#include "osc/OSCCommand.h"
#include "osc/OSCMessage.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto message = tarnwick::OSCMessage::fromPacket({data, size});
    if (!message) return 0;
    std::vector<std::uint8_t> packet;
    message->appendPacket(packet);
    if (packet.size() != size || message->packetSize() != size || std::memcmp(packet.data(), data, size) != 0)
        std::abort();
    (void)tarnwick::OSCCommand::parse(*message);
    return 0;
}
