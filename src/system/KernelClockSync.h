#pragma once
// The kernel's view of the system clock as a ClockSyncSource.
#include "clock/ClockSync.h"

namespace tarnwick {

// ntp_adjtime with no change requested (reading needs no privilege).
class KernelClockSync final : public ClockSyncSource {
public:
    std::optional<KernelClockStatus> read() const override;
    static const KernelClockSync& shared();
};

} // namespace tarnwick
