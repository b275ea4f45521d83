#pragma once
// Time as the clock sees it: a monotonic instant that keeps counting through suspend
// (CLOCK_BOOTTIME, in nanoseconds) and a wall-clock date.
#include <chrono>
#include <cstdint>

namespace tarnwick {

struct Instant {
    std::int64_t nanoseconds = 0;

    friend constexpr auto operator<=>(Instant, Instant) = default;
};

using WallDate = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

namespace detail {
// Whole seconds plus the fraction of (to - from) for two nanosecond counts. The counts are split
// into seconds first so that instants far apart (a saturated instant, see plusSeconds) cannot
// overflow the subtraction; the result equals splitting the exact difference.
constexpr double elapsedNanoseconds(std::int64_t from, std::int64_t to)
{
    constexpr std::int64_t perSecond = 1'000'000'000;
    std::int64_t whole = to / perSecond - from / perSecond;
    std::int64_t fraction = to % perSecond - from % perSecond;
    if (fraction >= perSecond) {
        whole += 1;
        fraction -= perSecond;
    } else if (fraction <= -perSecond) {
        whole -= 1;
        fraction += perSecond;
    }
    // Truncated division gives the fraction the sign of the whole difference.
    if (whole > 0 && fraction < 0) {
        whole -= 1;
        fraction += perSecond;
    } else if (whole < 0 && fraction > 0) {
        whole += 1;
        fraction -= perSecond;
    }
    return static_cast<double>(whole) + static_cast<double>(fraction) / 1e9;
}
} // namespace detail

// Seconds from `from` to `to`: whole seconds plus the fraction, negative when `to` is earlier.
constexpr double elapsedSeconds(Instant from, Instant to)
{
    return detail::elapsedNanoseconds(from.nanoseconds, to.nanoseconds);
}

// Seconds between two wall dates, the same way.
constexpr double elapsedSeconds(WallDate from, WallDate to)
{
    return detail::elapsedNanoseconds(from.time_since_epoch().count(), to.time_since_epoch().count());
}

// The instant advanced by x seconds (x may be negative or fractional), rounded to the
// nearest nanosecond and saturated at the ends of the range instead of overflowing. x must be
// finite; should a non-finite value slip through anyway, an infinity saturates and a NaN
// leaves the instant unchanged rather than being converted to an integer.
Instant plusSeconds(Instant instant, double x);

} // namespace tarnwick
