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

// Seconds from `from` to `to`: whole seconds plus the fraction, negative when `to` is earlier.
constexpr double elapsedSeconds(Instant from, Instant to)
{
    const std::int64_t d = to.nanoseconds - from.nanoseconds;
    const std::int64_t whole = d / 1'000'000'000;
    const std::int64_t fraction = d % 1'000'000'000;
    return static_cast<double>(whole) + static_cast<double>(fraction) / 1e9;
}

// Seconds between two wall dates, the same way.
constexpr double elapsedSeconds(WallDate from, WallDate to)
{
    const std::int64_t d = (to - from).count();
    const std::int64_t whole = d / 1'000'000'000;
    const std::int64_t fraction = d % 1'000'000'000;
    return static_cast<double>(whole) + static_cast<double>(fraction) / 1e9;
}

// The instant advanced by x seconds (x may be negative or fractional), rounded to the
// nearest nanosecond. x must be finite; callers never pass anything else.
Instant plusSeconds(Instant instant, double x);

} // namespace tarnwick
