#pragma once
// Shared fixture of the clock tests: instants and wall dates are given in seconds from a fixed
// origin, and the local zone is UTC so that wall dates read as plain seconds of day.
#include "clock/Calendar.h"
#include "clock/ClockTime.h"

#include <gtest/gtest.h>

#include "TestDay.h"
#include <chrono>

#include <cmath>
#include <cstdlib>
#include <ostream>

namespace tarnwick::clocktest {

using test::after;
using test::dayStart;
using test::t0;
using test::useUtc;
using test::wallAt;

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
