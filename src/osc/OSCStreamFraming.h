#pragma once
// Framing of OSC packets on a byte stream: SLIP with an END byte at both ends of every frame.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tarnwick::OSCStreamFraming {

inline constexpr std::uint8_t end = 0xC0;
inline constexpr std::uint8_t esc = 0xDB;
inline constexpr std::uint8_t escEnd = 0xDC;
inline constexpr std::uint8_t escEsc = 0xDD;

// END, the packet with END and ESC escaped, END.
std::vector<std::uint8_t> frame(std::span<const std::uint8_t> packet);
void appendFrame(std::span<const std::uint8_t> packet, std::vector<std::uint8_t>& out);

// The packet held by the bytes between two END bytes; nothing for a malformed escape (ESC followed
// by anything but ESC_END or ESC_ESC, or ESC as the last byte). Empty input gives an empty packet.
std::optional<std::vector<std::uint8_t>> packet(std::span<const std::uint8_t> from);

} // namespace tarnwick::OSCStreamFraming
