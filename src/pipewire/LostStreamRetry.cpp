/*
 * Keeps one due time, counted from the moment a try is taken, so late polls never bunch tries.
 */
#include "pipewire/LostStreamRetry.h"

namespace tarnwick {

void LostStreamRetry::noteLost()
{
    nextTry_ = plusSeconds(time_->now(), static_cast<double>(interval.count()));
}

bool LostStreamRetry::takeTry()
{
    if (!nextTry_ || time_->now() < *nextTry_) return false;
    noteLost();
    return true;
}

} // namespace tarnwick
