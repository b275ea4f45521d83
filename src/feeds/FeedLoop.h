#pragma once
// The state of the feed loop between passes: one publisher per enabled feed, the sizes asked
// for on the previous pass, and the feeds whose publisher could not be started. The owner
// calls pass() about every 33 ms with what the feeds should show now.
#include "face/ClockFace.h"
#include "feeds/DigitalFeedFrame.h"
#include "feeds/FaceFeedFrame.h"
#include "feeds/FeedPublisher.h"
#include "feeds/VideoFeed.h"
#include "pipewire/LostStreamRetry.h"

#include <QSizeF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace tarnwick {

struct StillImage;

class FeedLoop {
public:
    using Sizes = std::map<VideoFeed, QSizeF>;
    // Makes a publisher, or says in `failure` why there is none.
    using Factory = std::function<std::unique_ptr<FeedPublisher>(const QString& name, QSizeF size,
                                                                 StreamFailure* failure)>;
    // Why a feed is shown as failed.
    enum class Problem {
        noDaemon,   // no PipeWire daemon answered
        refused,    // the daemon did not take the source or never made it ready
        daemonGone, // it was sending when the daemon went away; tried again now and then
    };

    // What the feeds show on this pass. Frames are drawn only when they go out.
    struct Frames {
        std::optional<ClockFace> clockFace; // drawn at 1024 × 1024
        bool flipClockFace = false;
        QString digitalTime; // "HH:MM:SS", the controller's readout text
        bool flipDigital = false;
        const StillImage* image = nullptr; // the current still picture, if any
        bool flipImage = false;
    };

    // `time` times the tries after a loss, and paces the default factory's publishers; it
    // outlives the loop. `factory` makes the publishers (FeedPublisher::create by default).
    explicit FeedLoop(const TimeSource& time, Factory factory = {});
    ~FeedLoop(); // stops every publisher
    FeedLoop(const FeedLoop&) = delete;
    FeedLoop& operator=(const FeedLoop&) = delete;

    // The sizes the enabled feeds ask for: an image feed without a picture asks for nothing.
    static Sizes requestedSizes(bool analogEnabled, bool digitalEnabled, bool imageEnabled,
                                const StillImage* image);

    // Reconciles the publishers with `requested` (feeds in order; a feed is recreated only
    // when its requested size changes, or when it was lost to its daemon) and offers each live
    // publisher its frame. A feed whose publisher was running when its daemon went away is tried
    // again every LostStreamRetry::interval, so that the feeds come back by themselves when the
    // daemon is restarted; a publisher that could not be started at all waits for a change of size.
    void pass(const Sizes& requested, const Frames& frames);
    // Draws the face once at the size its feed asks for, without sending it. The first drawing
    // at a size is by far the slowest (its frames' memory is touched for the first time); done
    // when the feeds start, it does not hold up the loop when the first receiver connects.
    void prepare(const Sizes& requested, const Frames& frames);
    // Stops and drops every publisher (the loop ends). Failures are kept for display.
    void stopAll();

    const std::set<VideoFeed>& failures() const { return failures_; }
    // Why `feed` failed; nothing while it has not.
    std::optional<Problem> problem(VideoFeed feed) const;
    const std::map<VideoFeed, Problem>& problems() const { return problems_; }
    FeedPublisher* output(VideoFeed feed) const;

private:
    void reconcile(VideoFeed feed, const Sizes& requested);
    void fail(VideoFeed feed, Problem problem);
    void recover(VideoFeed feed);

    Factory factory_;
    std::map<VideoFeed, std::unique_ptr<FeedPublisher>> outputs_;
    Sizes sizes_;
    std::set<VideoFeed> failures_;
    std::map<VideoFeed, Problem> problems_; // the reason of each failure
    // For each feed: whether it was lost to a daemon that went away, and when to try next.
    std::map<VideoFeed, LostStreamRetry> retries_;
    // Kept between passes, so that a frame allocates nothing and converts only what changed.
    // The face's is made with its first frame: drawing needs fonts, and fonts a GUI application.
    std::unique_ptr<FaceFeedFrame> faceFrame_;
    DigitalFeedFrame digitalFrame_;
};

} // namespace tarnwick
