#include "feeds/FramePacing.h"

namespace tarnwick {

namespace {
constexpr std::int64_t oneSecond = 1'000'000'000;
}

bool FramePacing::shouldSend(Instant now, const std::optional<QUuid>& still, bool flip, bool hasClients) const
{
    const bool changed = still != lastStillID_ || !lastFlip_ || *lastFlip_ != flip;
    // A still picture never counts as watched: it is repeated once a second whatever happens.
    const bool live = !still && hasClients;
    if (live || changed || !lastFrame_) return true;
    return now.nanoseconds - lastFrame_->nanoseconds >= oneSecond;
}

void FramePacing::recordSent(Instant now, const std::optional<QUuid>& still, bool flip)
{
    lastFrame_ = now;
    lastStillID_ = still;
    lastFlip_ = flip;
}

} // namespace tarnwick
