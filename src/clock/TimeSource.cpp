#include "clock/TimeSource.h"

namespace tarnwick {

namespace {
// The same rounding and saturation as instants use.
std::chrono::nanoseconds asDuration(double seconds)
{
    return std::chrono::nanoseconds{plusSeconds(Instant{}, seconds).nanoseconds};
}
} // namespace

void ManualTimeSource::advance(double seconds)
{
    const auto step = asDuration(seconds);
    mono_ = plusSeconds(mono_, seconds);
    wall_ += step;
}

void ManualTimeSource::jumpWall(double seconds)
{
    wall_ += asDuration(seconds);
}

} // namespace tarnwick
