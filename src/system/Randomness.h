#pragma once
// Unpredictable bytes, for identifiers that must not repeat (a timed message's id).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tarnwick {

// Fills `out` from a generator seeded once per thread by the system's random device.
void fillRandom(std::span<std::uint8_t> out);

template <std::size_t N> std::array<std::uint8_t, N> randomBytes()
{
    std::array<std::uint8_t, N> bytes{};
    fillRandom(bytes);
    return bytes;
}

} // namespace tarnwick
