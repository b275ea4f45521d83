/*
 * Reads wall dates in UTC by arithmetic alone and keeps the process-wide pointer to the calendar
 * in use, which starts at that UTC calendar.
 */
#include "clock/Calendar.h"

#include <atomic>
#include <chrono>

namespace tarnwick {
namespace {

class UtcCalendar final : public Calendar {
public:
    TimeOfDay timeOfDay(WallDate date) const override
    {
        using namespace std::chrono;
        // Rounds towards the past, so a date before the epoch still falls within a day: one second
        // before it reads 23:59:59.
        const auto day = floor<days>(date);
        const hh_mm_ss<nanoseconds> t(date - day);
        return TimeOfDay{int(t.hours().count()), int(t.minutes().count()), int(t.seconds().count()),
                         long(t.subseconds().count())};
    }
};

const UtcCalendar utcCalendar;
std::atomic<const Calendar*> inUse{&utcCalendar};

} // namespace

const Calendar& Calendar::current()
{
    return *inUse.load(std::memory_order_acquire);
}

void Calendar::use(const Calendar& calendar)
{
    inUse.store(&calendar, std::memory_order_release);
}

const Calendar& Calendar::utc()
{
    return utcCalendar;
}

} // namespace tarnwick
