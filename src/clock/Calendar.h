#pragma once
#include "clock/Instant.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace tarnwick {

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    long nanosecond = 0;
};

// The user's calendar: turns a wall date into local time of day.
class Calendar {
public:
    virtual ~Calendar() = default;
    virtual TimeOfDay timeOfDay(WallDate date) const = 0;

    // The user's current calendar: the system's local time zone, reloaded when /etc/localtime
    // or TZ changes, so the clock follows a change of zone without a restart.
    static const Calendar& current();
    // Makes the current calendar look at the zone settings again on its next use, without
    // waiting for its periodic check (a change of TZ is noticed at once anyway).
    static void reloadCurrent();

    // Another calendar of the system's local zone that paces its looks at the zone file by
    // `monotonicNs` (nanoseconds) instead of the monotonic clock, so a test can make a second
    // pass without waiting for one. It shares the C library's zone state with current().
    static std::unique_ptr<Calendar> local(std::function<std::int64_t()> monotonicNs);
};

} // namespace tarnwick
