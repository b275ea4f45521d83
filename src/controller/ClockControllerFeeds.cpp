// The controller's video feeds and still image: the feed loop (a pass every 33 ms after a
// short start delay), the sizes the enabled feeds ask for, and the image actions of the
// Settings tab. Every failure of an image action becomes the red image error line and leaves
// the current picture as it was.
#include "controller/ClockController.h"

#include "clock/TimeSource.h"
#include "feeds/FeedLoop.h"
#include "feeds/ImageStorageMigration.h"
#include "feeds/StillImage.h"

namespace tarnwick {
namespace {

constexpr int feedStartDelayMs = 350;
constexpr int feedPassMs = 33;

// The enable and flip settings of each feed.
struct FeedSettings {
    Pref enabled;
    Pref flipped;
};

FeedSettings feedSettings(VideoFeed feed)
{
    switch (feed) {
    case VideoFeed::digital:
        return {Pref::digitalFeedEnabled, Pref::flipDigitalFeed};
    case VideoFeed::image:
        return {Pref::imageFeedEnabled, Pref::flipImageFeed};
    case VideoFeed::analog:
        break;
    }
    return {Pref::faceFeedEnabled, Pref::flipFaceFeed};
}

QString failureText(const std::exception& e)
{
    if (const auto* failure = dynamic_cast<const StillImage::Failure*>(&e)) return failure->description();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

void ClockController::initFeeds()
{
    feedStartDelay_.setSingleShot(true);
    // The first pass runs when the delay ends, the next ones every 33 ms after it.
    connect(&feedStartDelay_, &QTimer::timeout, this, [this] {
        if (!viewActive_) return;
        feedTimer_.start(feedPassMs);
        publishFeedPass();
    });
    // The pass length is fixed from the start of each pass; a slow pass is not caught up.
    feedTimer_.setTimerType(Qt::PreciseTimer);
    connect(&feedTimer_, &QTimer::timeout, this, &ClockController::publishFeedPass);
    feedLoop_ = std::make_unique<FeedLoop>(time_);
}

void ClockController::startFeeds()
{
    // The earlier edition's pictures are copied before the current one is restored, so a first
    // start after the upgrade shows the picture the operator left.
    const auto migration =
        ImageStorageMigration::run(legacyImageStorageDirectory(), StillImage::storageDirectory());
    if (migration.outcome == ImageStorageMigration::Outcome::failed) {
        stillImageError_ =
            QStringLiteral("The earlier edition's still images could not be copied: ") + migration.error;
    }
    try {
        if (auto restored = StillImage::restore())
            stillImage_ = std::make_unique<StillImage>(std::move(*restored));
        customImagePresets_ = StillImage::customPresetNames();
    } catch (const std::exception& e) {
        stillImageError_ = failureText(e);
    }
    prepareFaceFeed();
    feedStartDelay_.start(feedStartDelayMs);
}

void ClockController::stopFeeds()
{
    feedStartDelay_.stop();
    feedTimer_.stop();
    feedLoop_->stopAll();
}

std::map<VideoFeed, QSizeF> ClockController::requestedFeedSizes() const
{
    return FeedLoop::requestedSizes(prefs_.boolean(Pref::faceFeedEnabled),
                                    prefs_.boolean(Pref::digitalFeedEnabled),
                                    prefs_.boolean(Pref::imageFeedEnabled), stillImage_.get());
}

const std::set<VideoFeed>& ClockController::feedFailures() const
{
    return feedLoop_->failures();
}

void ClockController::publishFeedPass()
{
    feedPass(false);
}

// The face's first drawing at its size is the slow one: done when the feeds start or the
// operator switches the face feed on, not when the first receiver connects during the show.
void ClockController::prepareFaceFeed()
{
    feedPass(true);
}

void ClockController::feedPass(bool prepareOnly)
{
    const auto failuresBefore = feedLoop_->failures();
    const auto reading = currentReading();
    FeedLoop::Frames frames;
    frames.clockFace = clockFace(reading);
    frames.flipClockFace = prefs_.boolean(feedSettings(VideoFeed::analog).flipped);
    frames.digitalTime = readoutText(reading);
    frames.flipDigital = prefs_.boolean(feedSettings(VideoFeed::digital).flipped);
    frames.image = stillImage_.get();
    frames.flipImage = prefs_.boolean(feedSettings(VideoFeed::image).flipped);
    if (prepareOnly) return feedLoop_->prepare(requestedFeedSizes(), frames);
    feedLoop_->pass(requestedFeedSizes(), frames);
    if (feedLoop_->failures() != failuresBefore) notify();
}

void ClockController::setFeedEnabled(VideoFeed feed, bool on)
{
    prefs_.setBoolean(feedSettings(feed).enabled, on);
    if (on && feed == VideoFeed::analog && viewActive_) prepareFaceFeed();
    notify();
}

void ClockController::setFeedFlipped(VideoFeed feed, bool on)
{
    prefs_.setBoolean(feedSettings(feed).flipped, on);
    notify();
}

// --- Image actions -------------------------------------------------------------------------------

// The work runs on the worker thread and touches nothing of the controller; `apply` takes its
// result on the main thread. A failure leaves the current picture as it was.
template <class Work, class Apply> void ClockController::imageAction(Work work, Apply apply)
{
    imageWork_.run(std::move(work), [this, apply = std::move(apply)](auto& outcome) mutable {
        try {
            apply(outcome.get());
            stillImageError_.reset();
        } catch (const std::exception& e) {
            stillImageError_ = failureText(e);
        }
        notify();
        emit imageWorkDone();
    });
}

namespace {
// A picture as the worker hands it over.
using Picture = std::shared_ptr<StillImage>;
} // namespace

void ClockController::loadBuiltInImage(BuiltInImage image)
{
    imageAction(
        [image] { return std::make_shared<StillImage>(StillImage::loadPreset(image)); },
        [this](Picture& picture) { stillImage_ = std::make_unique<StillImage>(std::move(*picture)); });
}

void ClockController::loadPresetImage(const QString& name)
{
    imageAction(
        [name] { return std::make_shared<StillImage>(StillImage::loadPreset(name)); },
        [this](Picture& picture) { stillImage_ = std::make_unique<StillImage>(std::move(*picture)); });
}

void ClockController::importImage(const QString& path)
{
    imageAction(
        [path] { return std::make_shared<StillImage>(StillImage::importFile(path)); },
        [this](Picture& picture) { stillImage_ = std::make_unique<StillImage>(std::move(*picture)); });
}

void ClockController::removeStillImage()
{
    imageAction(
        [] {
            StillImage::remove();
            return true;
        },
        [this](bool) { stillImage_.reset(); });
}

void ClockController::setImagePresetName(const QString& name)
{
    imagePresetName_ = name;
    notify();
}

void ClockController::beginSaveImagePreset()
{
    if (!stillImage_) return;
    const QString filename = stillImage_->filename;
    const qsizetype dot = filename.lastIndexOf(u'.');
    imagePresetName_ = dot > 0 ? filename.left(dot) : filename;
    showingImagePresetName_ = true;
    notify();
}

void ClockController::cancelSaveImagePreset()
{
    showingImagePresetName_ = false;
    notify();
}

void ClockController::saveImagePreset()
{
    showingImagePresetName_ = false;
    if (!stillImage_) {
        notify();
        return;
    }
    notify();
    // A copy of the picture shown now (its pixels are shared, not copied, until one side writes).
    imageAction(
        [picture = *stillImage_, name = imagePresetName_] { return StillImage::savePreset(picture, name); },
        [this](QString& saved) {
            customImagePresets_.append(saved);
            StillImage::sortPresetNames(customImagePresets_);
        });
}

} // namespace tarnwick
