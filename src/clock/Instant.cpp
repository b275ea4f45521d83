#include "clock/Instant.h"

#include <cmath>
#include <limits>

namespace tarnwick {

Instant plusSeconds(Instant instant, double x)
{
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    // Whole seconds up to this bound still fit in a nanosecond count; beyond it we saturate.
    constexpr double beyondRange = 9.2e9;
    if (std::isnan(x)) return instant;
    if (x >= beyondRange) return Instant{most};
    if (x <= -beyondRange) return Instant{least};

    // Whole seconds and the fraction separately, so that a large x keeps its nanoseconds.
    // Converting to an integer truncates towards zero, and within the bound above it is exact.
    const auto wholeSeconds = static_cast<std::int64_t>(x);
    const double fractionNs = (x - static_cast<double>(wholeSeconds)) * 1e9;
    const auto wholeNs = wholeSeconds * 1'000'000'000;
    const auto roundedNs = static_cast<std::int64_t>(fractionNs + (fractionNs >= 0 ? 0.5 : -0.5));
    std::int64_t sum = 0;
    if (__builtin_add_overflow(instant.nanoseconds, wholeNs, &sum) ||
        __builtin_add_overflow(sum, roundedNs, &sum))
        return Instant{x > 0 ? most : least};
    return Instant{sum};
}

} // namespace tarnwick
