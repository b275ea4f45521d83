#pragma once
// Day arithmetic: a time of day as seconds since midnight, a double in the half-open day
// [0, 86,400) inside the clock and a whole second 0 to 86,399 in settings, commands and timed
// messages.
#include "base/Range.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace tarnwick {

inline constexpr double secondsPerDay = 86'400.0;
// The largest double below 86,400 (bit pattern 0x40F517FFFFFFFFFF).
inline constexpr double lastSecondOfDay = 86'399.99999999999;
static_assert(std::bit_cast<std::uint64_t>(lastSecondOfDay) == 0x40F517FFFFFFFFFFull);
// The whole seconds of a day.
inline constexpr Range<std::int64_t> secondOfDayRange{0, 86'399};

// Folds any value into the day. Readings almost always lie within a day of the day itself; there
// the remainder is a single exact subtraction, the same value fmod would give at a fraction of its
// cost. Inline: it runs for every timed message an engine step looks at.
inline double wrapToDay(double x)
{
    if (x >= 0 && x < secondsPerDay) return x;
    if (x >= secondsPerDay && x < 2 * secondsPerDay) return x - secondsPerDay;
    double r = x >= -secondsPerDay && x < 0 ? x : std::fmod(x, secondsPerDay);
    if (r < 0) {
        r += secondsPerDay;
        // A tiny negative remainder rounds up to exactly a day when added; the day is half open
        // (DayArithmetic.wrapsIntoTheHalfOpenDay).
        if (r > lastSecondOfDay) r = lastSecondOfDay;
    }
    return r;
}

// The shorter way round the day between two times of day.
inline double dayDistance(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), secondsPerDay);
    return d < secondsPerDay - d ? d : secondsPerDay - d;
}

} // namespace tarnwick
