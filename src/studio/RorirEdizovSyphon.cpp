// The controller's video feeds and still image: the feed loop (a pass every 33 ms after a
// short start delay), the sizes the enabled feeds ask for, and the image actions of the
// Settings tab. Every failure of an image action becomes the red image error line and leaves
// the current picture as it was.
#include "studio/RorirEdizov.h"

#include "clock/TimeSource.h"
#include "face/FacePainter.h"
#include "syphon/SyphonFeedLoop.h"
#include "syphon/SyphonStillImage.h"

namespace tarnwick {
namespace {

// The delay and the pass length are in milliseconds; 33 ms gives about 30 passes a second.
constexpr int feedStartDelayMs = 350;
constexpr int feedPassMs = 33;

// The enable and flip settings of each feed.
struct FeedSettings {
    Pref enabled;
    Pref flipped;
};

// The analog feed leaves the switch and takes the final return, which also gives the function a
// result for a value outside the enum.
FeedSettings feedSettings(SyphonFeed feed)
{
    switch (feed) {
    case SyphonFeed::digital:
        return {Pref::syphonDigitalEnabled, Pref::flipSyphonDigital};
    case SyphonFeed::image:
        return {Pref::syphonImageEnabled, Pref::flipSyphonImage};
    case SyphonFeed::analog:
        break;
    }
    return {Pref::syphonEnabled, Pref::flipSyphonVertically};
}

// The pointer form of dynamic_cast gives null for other exception types, so those fall through to
// what(), read in the local 8-bit encoding.
QString failureText(const std::exception& e)
{
    if (const auto* failure = dynamic_cast<const SyphonStillImage::Failure*>(&e))
        return failure->description();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

// Must run before startSyphon() and stopSyphon(): the timers do nothing until connected here, and
// stopSyphon() dereferences feedLoop_.
void RorirEdizov::initSyphon()
{
    feedStartDelay_.setSingleShot(true);
    connect(&feedStartDelay_, &QTimer::timeout, this, [this] {
        // The view is checked when the delay ends, not when it was set, so a view that became
        // inactive meanwhile starts no passes.
        if (viewActive_) feedTimer_.start(feedPassMs);
    });
    // The pass length is fixed from the start of each pass; a slow pass is not caught up.
    feedTimer_.setTimerType(Qt::PreciseTimer);
    connect(&feedTimer_, &QTimer::timeout, this, &RorirEdizov::publishSyphonPass);
    feedLoop_ = std::make_unique<SyphonFeedLoop>();
}

// An empty result from restore() leaves syphonImage_ untouched and is no error. The delay starts
// even after an exception, since the other feeds don't need the picture.
void RorirEdizov::startSyphon()
{
    try {
        if (auto restored = SyphonStillImage::restore())
            syphonImage_ = std::make_unique<SyphonStillImage>(std::move(*restored));
        customSyphonPresets_ = SyphonStillImage::customPresetNames();
    } catch (const std::exception& e) {
        syphonImageError_ = failureText(e);
    }
    feedStartDelay_.start(feedStartDelayMs);
}

void RorirEdizov::stopSyphon()
{
    // Both timers stop before the publishers do. A pass that ran after stopAll() would find no
    // remembered sizes and start every enabled feed again.
    feedStartDelay_.stop();
    feedTimer_.stop();
    feedLoop_->stopAll();
}

std::map<SyphonFeed, QSizeF> RorirEdizov::requestedSyphonSizes() const
{
    return SyphonFeedLoop::requestedSizes(prefs_.boolean(Pref::syphonEnabled),
                                          prefs_.boolean(Pref::syphonDigitalEnabled),
                                          prefs_.boolean(Pref::syphonImageEnabled), syphonImage_.get());
}

const std::set<SyphonFeed>& RorirEdizov::syphonFailures() const
{
    return feedLoop_->failures();
}

void RorirEdizov::publishSyphonPass()
{
    // A copy, not a reference: failures() returns the loop's own set, which pass() changes, so a
    // reference would compare equal to itself below.
    const auto failuresBefore = feedLoop_->failures();
    // One reading serves both the face and the digital text, so the two feeds show the same moment
    // within a pass.
    const auto reading = currentReading();
    if (!faceRenderer_) faceRenderer_ = std::make_unique<FaceRenderer>();
    SyphonFeedLoop::Frames frames;
    frames.clockFace = [this, reading]() -> QImage {
        return faceRenderer_->render(clockFace(reading), QSize(1024, 1024));
    };
    frames.flipClockFace = prefs_.boolean(feedSettings(SyphonFeed::analog).flipped);
    frames.digitalTime = TimeFields::timeText(reading.seconds);
    frames.flipDigital = prefs_.boolean(feedSettings(SyphonFeed::digital).flipped);
    frames.image = syphonImage_.get();
    frames.flipImage = prefs_.boolean(feedSettings(SyphonFeed::image).flipped);
    feedLoop_->pass(requestedSyphonSizes(), frames);
    // Listeners hear only of a change in the failed feeds, not of each pass.
    if (feedLoop_->failures() != failuresBefore) notify();
}

// Only the preference is written. The next pass reads it through requestedSyphonSizes() and starts
// or stops the publisher then.
void RorirEdizov::setFeedEnabled(SyphonFeed feed, bool on)
{
    prefs_.setBoolean(feedSettings(feed).enabled, on);
    notify();
}

void RorirEdizov::setFeedFlipped(SyphonFeed feed, bool on)
{
    prefs_.setBoolean(feedSettings(feed).flipped, on);
    notify();
}

// --- Image actions -------------------------------------------------------------------------------

template <class Action> void RorirEdizov::imageAction(Action action)
{
    try {
        action();
        syphonImageError_.reset();
    } catch (const std::exception& e) {
        syphonImageError_ = failureText(e);
    }
    notify();
}

void RorirEdizov::loadBuiltInImage(BuiltInSyphonImage image)
{
    // The new picture is fully built before the assignment, so a throw leaves the old one in
    // place. A different picture size makes the next pass recreate the image publisher; an equal
    // size keeps it.
    imageAction(
        [&] { syphonImage_ = std::make_unique<SyphonStillImage>(SyphonStillImage::loadPreset(image)); });
}

void RorirEdizov::loadPresetImage(const QString& name)
{
    imageAction(
        [&] { syphonImage_ = std::make_unique<SyphonStillImage>(SyphonStillImage::loadPreset(name)); });
}

void RorirEdizov::importImage(const QString& path)
{
    imageAction(
        [&] { syphonImage_ = std::make_unique<SyphonStillImage>(SyphonStillImage::importFile(path)); });
}

void RorirEdizov::removeSyphonImage()
{
    imageAction([&] {
        // The stored picture goes first: if that throws, the one in memory stays too.
        SyphonStillImage::remove();
        syphonImage_.reset();
    });
}

void RorirEdizov::setSyphonPresetName(const QString& name)
{
    syphonPresetName_ = name;
    notify();
}

void RorirEdizov::beginSaveSyphonPreset()
{
    if (!syphonImage_) return;
    const QString filename = syphonImage_->filename;
    const qsizetype dot = filename.lastIndexOf(u'.');
    // Only a dot after the first character counts as the start of an extension: "logo.v2.png"
    // suggests "logo.v2", while ".png" (dot at 0) and "logo" (dot at -1) stay whole.
    syphonPresetName_ = dot > 0 ? filename.left(dot) : filename;
    showingSyphonPresetName_ = true;
    notify();
}

void RorirEdizov::cancelSaveSyphonPreset()
{
    showingSyphonPresetName_ = false;
    notify();
}

void RorirEdizov::saveSyphonPreset()
{
    showingSyphonPresetName_ = false;
    // The picture may have been removed while the name was being asked for; the prompt still
    // closes, so listeners are told.
    if (!syphonImage_) {
        notify();
        return;
    }
    imageAction([&] {
        // The list takes the name savePreset() returns, not the one typed, and only once saving
        // has succeeded.
        const QString saved = SyphonStillImage::savePreset(*syphonImage_, syphonPresetName_);
        customSyphonPresets_.append(saved);
        SyphonStillImage::sortPresetNames(customSyphonPresets_);
    });
}

} // namespace tarnwick
