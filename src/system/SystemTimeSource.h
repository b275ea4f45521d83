#pragma once
// The computer's clocks: CLOCK_BOOTTIME for instants (it counts through suspend) and the system
// clock for wall dates.
#include "clock/TimeSource.h"

namespace tarnwick {

class SystemTimeSource final : public TimeSource {
public:
    Instant now() const override;
    WallDate wallNow() const override;
    std::optional<int> kernelClock() const override;
    static const SystemTimeSource& shared();
};

} // namespace tarnwick
