#pragma once
// The user's calendar: turns a wall date into the local time of day. The clock reads wall dates
// through the calendar in use; the program puts the system's local zone in place at start-up
// (LocalCalendar, which follows changes of zone), and until then, or in a program that never does,
// wall dates read in UTC.
#include "clock/Instant.h"

namespace tarnwick {

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    long nanosecond = 0;
};

class Calendar {
public:
    virtual ~Calendar() = default;
    virtual TimeOfDay timeOfDay(WallDate date) const = 0;

    // The calendar in use.
    static const Calendar& current();
    // Puts `calendar` in use for the rest of the process; it must outlive every reading.
    static void use(const Calendar& calendar);
    // Coordinated universal time, computed without the system.
    static const Calendar& utc();
};

} // namespace tarnwick
