// Any message the decoder accepts, steered towards the clock's addresses: the grammar gives a
// whole command or nothing, and every command's payload is in its documented range.
#include "clock/ClockTime.h"
#include "osc/OSCCommand.h"

#include <cstdlib>
#include <string>
#include <type_traits>

namespace {

const char* const addresses[] = {"/clock/start",       "/clock/stop",          "/clock/mode/toggle",
                                 "/clock/mode/live",   "/clock/mode/playback", "/clock/multiplier",
                                 "/clock/face/colour", "/clock/direction",     "/clock/start/time",
                                 "/clock/stop/time",   "/clock/catchup",       "/clock/chase",
                                 "/clock/Start"};

bool inRange(double m)
{
    return tarnwick::ClockTime::speedRange.contains(m);
}
bool inDay(int t)
{
    return tarnwick::secondOfDayRange.contains(t);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    // The first byte picks an address; the rest are the tags and arguments of a packet.
    std::vector<std::uint8_t> packet;
    tarnwick::OSCMessage{addresses[data[0] % std::size(addresses)], {}}.appendPacket(packet);
    packet.resize(packet.size() - 4); // drop the empty tag string
    packet.insert(packet.end(), data + 1, data + size);
    const auto decoded = tarnwick::OSCMessage::fromPacket(packet);
    if (!decoded) return 0;
    const auto command = tarnwick::OSCCommand::parse(*decoded);
    if (!command) return 0;
    std::visit(
        [](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            bool ok = true;
            if constexpr (std::is_same_v<T, tarnwick::OSCCommand::Mode>)
                ok = !c.multiplier || (*c.multiplier > 1 && inRange(*c.multiplier));
            else if constexpr (std::is_same_v<T, tarnwick::OSCCommand::Speed>)
                ok = inRange(c.multiplier);
            else if constexpr (std::is_same_v<T, tarnwick::OSCCommand::FaceColour>)
                ok = c.text.size() == 7 && c.text[0] == '#';
            else if constexpr (std::is_same_v<T, tarnwick::OSCCommand::StartTime> ||
                               std::is_same_v<T, tarnwick::OSCCommand::StopTime>)
                ok = inDay(c.seconds);
            else if constexpr (std::is_same_v<T, tarnwick::OSCCommand::Catchup>)
                ok = inRange(c.multiplier) && inDay(c.time);
            if (!ok) std::abort();
        },
        command->value);
    return 0;
}
