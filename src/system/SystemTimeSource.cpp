#include "system/SystemTimeSource.h"

#include <time.h>

namespace tarnwick {

Instant SystemTimeSource::now() const
{
    // BOOTTIME rather than MONOTONIC: a show clock left running must account for suspend.
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return Instant{static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec};
}

std::optional<int> SystemTimeSource::kernelClock() const
{
    return CLOCK_BOOTTIME;
}

WallDate SystemTimeSource::wallNow() const
{
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

const SystemTimeSource& SystemTimeSource::shared()
{
    static const SystemTimeSource source;
    return source;
}

} // namespace tarnwick
