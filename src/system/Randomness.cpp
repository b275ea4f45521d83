/*
 * Cuts each 64-bit word of a per-thread Mersenne Twister into bytes, so concurrent callers need no
 * lock.
 */
#include "system/Randomness.h"

#include <random>

namespace tarnwick {

void fillRandom(std::span<std::uint8_t> out)
{
    static thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    for (std::size_t i = 0; i < out.size(); i += 8) {
        const std::uint64_t word = generator();
        // Low byte first; the second test cuts the last word short: 13 bytes take 8, then 5.
        for (std::size_t k = 0; k < 8 && i + k < out.size(); ++k)
            out[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
}

} // namespace tarnwick
