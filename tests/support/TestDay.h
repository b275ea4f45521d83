#pragma once
// The day every clock test lives on: 16 December 2026 in UTC, with an arbitrary monotonic
// origin well after boot. Tests move a ManualTimeSource from here by hand; nothing sleeps.
#include "clock/Calendar.h"
#include "clock/Instant.h"

#include <chrono>

namespace tarnwick::test {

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

// Wall dates read in UTC.
inline void useUtc()
{
    Calendar::use(Calendar::utc());
}

} // namespace tarnwick::test
