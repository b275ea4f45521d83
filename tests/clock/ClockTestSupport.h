#pragma once
// Shared fixture of the clock tests: instants and wall dates are given in seconds from a fixed
// origin, and the local zone is UTC so that wall dates read as plain seconds of day.
#include "clock/Calendar.h"
#include "clock/ClockTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ostream>

namespace tarnwick::clocktest {

// An arbitrary monotonic origin, well after boot.
inline constexpr Instant t0{5'000'000'000'000};

inline Instant after(double seconds)
{
    return plusSeconds(t0, seconds);
}

inline WallDate dayStart()
{
    using namespace std::chrono;
    return WallDate{sys_days{year{2026} / 12 / 16}};
}

// The wall date at a time of day (UTC) on the test day; may run past midnight.
inline WallDate wallAt(double secondsOfDay)
{
    return dayStart() + std::chrono::nanoseconds{plusSeconds(Instant{}, secondsOfDay).nanoseconds};
}

inline void useUtc()
{
    setenv("TZ", "UTC0", 1);
    Calendar::reloadCurrent();
}

class UtcTest : public ::testing::Test {
protected:
    void SetUp() override { useUtc(); }
};

// Seconds agree to within a nanosecond; flags and rate exactly.
inline ::testing::AssertionResult sameReading(const ClockTime::Reading& expected,
                                              const ClockTime::Reading& got)
{
    if (std::fabs(expected.seconds - got.seconds) <= 1e-9 && expected.isStopped == got.isStopped &&
        expected.isPaused == got.isPaused && expected.multiplier == got.multiplier)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected " << expected.seconds << (expected.isStopped ? " stopped" : "")
           << (expected.isPaused ? " paused" : "") << " x" << expected.multiplier << ", got " << got.seconds
           << (got.isStopped ? " stopped" : "") << (got.isPaused ? " paused" : "") << " x" << got.multiplier;
}

} // namespace tarnwick::clocktest
