#pragma once
// Identifiers for timed messages in tests: distinct for distinct numbers, and the same in every run.
#include "osc/TimedOSCMessage.h"

#include <array>
#include <cstdint>

namespace tarnwick::test {

inline Uuid uuid(std::uint64_t n)
{
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t k = 0; k < 8; ++k)
        bytes[15 - k] = static_cast<std::uint8_t>(n >> (8 * k));
    return Uuid::version4(bytes);
}

} // namespace tarnwick::test
