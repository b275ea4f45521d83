#pragma once
// When a publisher lets a frame go out. Kept free of any video machinery so the rules can be
// checked against hand-moved instants.
//
// A frame goes out when something changed (another still picture, another flip setting, or
// nothing sent yet), when a receiver is watching a view feed, or when a second has passed
// since the last frame went out. A frame that could not be sent (no free buffer, no picture)
// is not recorded, so the next offer tries again.
#include "clock/Instant.h"

#include <QUuid>

#include <optional>

namespace tarnwick {

class FramePacing {
public:
    // `still` is the identity of the still picture offered, or nothing for a view feed.
    // `hasClients` is whether a receiver is connected; it only matters for view feeds.
    bool shouldSend(Instant now, const std::optional<QUuid>& still, bool flip, bool hasClients) const;

    // Called once a frame has really been handed to the receivers.
    void recordSent(Instant now, const std::optional<QUuid>& still, bool flip);

    std::optional<Instant> lastFrame() const { return lastFrame_; }
    std::optional<QUuid> lastStillID() const { return lastStillID_; }
    std::optional<bool> lastFlip() const { return lastFlip_; }

private:
    std::optional<Instant> lastFrame_;
    std::optional<QUuid> lastStillID_;
    std::optional<bool> lastFlip_;
};

} // namespace tarnwick
