/*
 * Turns packets into SLIP frames and undoes the escaping; packet() takes the bytes between two END
 * bytes, so its caller has to split the stream first.
 */
#include "osc/OSCStreamFraming.h"

namespace tarnwick::OSCStreamFraming {

void appendFrame(std::span<const std::uint8_t> packet, std::vector<std::uint8_t>& out)
{
    // An escaped byte takes two, so the packet C0 41 needs 2 + 1 + 2 = 5 bytes: C0 DB DC 41 C0.
    std::size_t escapes = 0;
    for (std::uint8_t b : packet)
        escapes += (b == end || b == esc);
    out.reserve(out.size() + packet.size() + escapes + 2);
    out.push_back(end);
    for (std::uint8_t b : packet) {
        if (b == end) {
            out.push_back(esc);
            out.push_back(escEnd);
        } else if (b == esc) {
            out.push_back(esc);
            out.push_back(escEsc);
        } else {
            out.push_back(b);
        }
    }
    out.push_back(end);
}

std::vector<std::uint8_t> frame(std::span<const std::uint8_t> packet)
{
    std::vector<std::uint8_t> out;
    appendFrame(packet, out);
    return out;
}

std::optional<std::vector<std::uint8_t>> packet(std::span<const std::uint8_t> from)
{
    std::vector<std::uint8_t> out;
    out.reserve(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (from[i] != esc) {
            out.push_back(from[i]);
            continue;
        }
        // Moves on to the byte after ESC, testing for the end before that byte is read.
        if (++i == from.size()) return std::nullopt;
        if (from[i] == escEnd)
            out.push_back(end);
        else if (from[i] == escEsc)
            out.push_back(esc);
        else
            return std::nullopt;
    }
    return out;
}

} // namespace tarnwick::OSCStreamFraming
