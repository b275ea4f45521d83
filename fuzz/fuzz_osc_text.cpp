// Any line: the text syntax gives a whole message or nothing; a message it gives has a valid
// address and encodes to a packet that decodes back to the same arguments.
#include "osc/OSCMessage.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto message = tarnwick::OSCMessage::fromText(line);
    if (!message) return 0;
    if (!tarnwick::OSCMessage::validAddress(message->address)) std::abort();
    const auto packet = message->packet();
    const auto decoded = tarnwick::OSCMessage::fromPacket(packet);
    // Finite floats only, so equality is well defined here.
    if (!decoded || !(*decoded == *message) || decoded->packet() != packet) std::abort();
    return 0;
}
