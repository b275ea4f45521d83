// The thin adapter between the kernel's clock discipline and ClockSyncHealth.
#include "system/KernelClockSync.h"

#include <sys/timex.h>

namespace tarnwick {

std::optional<KernelClockStatus> KernelClockSync::read() const
{
    timex t{}; // modes 0: read only
    const int state = ntp_adjtime(&t);
    if (state == -1) return std::nullopt;
    KernelClockStatus status;
    status.unsynchronised = state == TIME_ERROR || (t.status & STA_UNSYNC) != 0;
    status.estimatedErrorUs = t.esterror;
    status.maximumErrorUs = t.maxerror;
    return status;
}

const KernelClockSync& KernelClockSync::shared()
{
    static const KernelClockSync source;
    return source;
}

} // namespace tarnwick
