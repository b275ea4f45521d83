#pragma once
// The state of the feed loop between passes: one publisher per enabled feed, the sizes asked
// for on the previous pass, and the feeds whose publisher could not be started. The owner
// calls pass() about every 33 ms with what the feeds should show now.
#include "syphon/ClockSyphonOutput.h"
#include "syphon/SyphonFeed.h"

#include <QSizeF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace tarnwick {

struct SyphonStillImage;

class SyphonFeedLoop {
public:
    using Sizes = std::map<SyphonFeed, QSizeF>;
    using Factory = std::function<std::unique_ptr<ClockSyphonOutput>(const QString& name, QSizeF size)>;

    // What the feeds show on this pass. The renderers run only for frames that go out.
    struct Frames {
        ClockSyphonOutput::Renderer clockFace; // the face at 1024 × 1024
        bool flipClockFace = false;
        QString digitalTime; // "HH:MM:SS", see SyphonDigitalClock::timeText
        bool flipDigital = false;
        const SyphonStillImage* image = nullptr; // the current still picture, if any
        bool flipImage = false;
    };

    // `factory` makes the publishers (ClockSyphonOutput::create by default).
    explicit SyphonFeedLoop(Factory factory = {});
    ~SyphonFeedLoop(); // stops every publisher
    SyphonFeedLoop(const SyphonFeedLoop&) = delete;
    SyphonFeedLoop& operator=(const SyphonFeedLoop&) = delete;

    // The sizes the enabled feeds ask for: an image feed without a picture asks for nothing.
    static Sizes requestedSizes(bool analogEnabled, bool digitalEnabled, bool imageEnabled,
                                const SyphonStillImage* image);

    // Reconciles the publishers with `requested` (feeds in order; a feed is recreated only
    // when its requested size changes) and offers each live publisher its frame.
    void pass(const Sizes& requested, const Frames& frames);
    // Stops and drops every publisher (the loop ends). Failures are kept for display.
    void stopAll();

    const std::set<SyphonFeed>& failures() const { return failures_; }
    ClockSyphonOutput* output(SyphonFeed feed) const;

private:
    void reconcile(SyphonFeed feed, const Sizes& requested);

    Factory factory_;
    std::map<SyphonFeed, std::unique_ptr<ClockSyphonOutput>> outputs_;
    Sizes sizes_;
    std::set<SyphonFeed> failures_;
    QImage digitalFrame_; // reused for every readout frame
};

} // namespace tarnwick
