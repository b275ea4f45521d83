#pragma once
// The system's local time zone as a Calendar: localtime_r, following a change of the zone while
// the program runs (a new TZ, or a new /etc/localtime or zone file under the same TZ), so the
// clock follows the computer's zone without a restart. The program puts shared() in use at
// start-up (Calendar::use).
#include "clock/Calendar.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace tarnwick {

class LocalCalendar final : public Calendar {
public:
    // `monotonicNs` paces the looks at the zone file (nanoseconds; CLOCK_MONOTONIC when empty), so
    // that a test can make a second look without waiting for one.
    explicit LocalCalendar(std::function<std::int64_t()> monotonicNs = {});
    ~LocalCalendar() override;
    LocalCalendar(const LocalCalendar&) = delete;
    LocalCalendar& operator=(const LocalCalendar&) = delete;

    TimeOfDay timeOfDay(WallDate date) const override;
    // Looks at the zone settings again on the next reading, without waiting for the periodic
    // look (a change of TZ is noticed at once anyway).
    void reload();

    // The one the program uses. Every LocalCalendar shares the C library's zone state.
    static LocalCalendar& shared();

private:
    class Zone;
    std::unique_ptr<Zone> zone_;
};

} // namespace tarnwick
