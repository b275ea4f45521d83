/*
 * Publishes the clock's face, its readout text and a still picture as video feeds while the view
 * is shown, and runs the file work behind that picture. The hub's view signals drive it: a start
 * restores the stored picture on the work queue, prepares the face, and after a short delay lets a
 * repeating timer make passes, until a stop ends the timers and the loop. A pass gathers its
 * frames afresh from the hub, the appearance, the settings and the current picture, so a changed
 * setting shows in the next one. Picture actions do their slow part on the worker and replace the
 * shared picture only when the result comes back.
 */
#include "controller/VideoFeeds.h"

#include "pipewire/LostStreamRetry.h"

#include "controller/Appearance.h"
#include "controller/ClockController.h"
#include "feeds/FeedLoop.h"
#include "feeds/ImageStorageMigration.h"
#include "feeds/StillImage.h"

namespace tarnwick {
namespace {

// The references stay valid because the keys are namespace constants that live as long as the
// program.
struct FeedKeys {
    const PrefKey<bool>& enabled;
    const PrefKey<bool>& flipped;
};

FeedKeys keysOf(VideoFeed feed)
{
    switch (feed) {
    case VideoFeed::digital:
        return {prefs::digitalFeedEnabled, prefs::flipDigitalFeed};
    case VideoFeed::image:
        return {prefs::imageFeedEnabled, prefs::flipImageFeed};
    case VideoFeed::analog:
        break;
    }
    // The analog feed is the face feed. Returning after the switch also gives every path a result.
    return {prefs::faceFeedEnabled, prefs::flipFaceFeed};
}

// Prefers the picture code's own description and falls back to the exception's plain text, read in
// the local 8-bit encoding.
QString failureText(const std::exception& e)
{
    if (const auto* failure = dynamic_cast<const StillImage::Failure*>(&e)) return failure->description();
    return QString::fromLocal8Bit(e.what());
}

// A picture as the worker hands it over.
using Picture = std::shared_ptr<StillImage>;

} // namespace

VideoFeeds::VideoFeeds(ClockController& hub, Appearance& appearance, PreferencesStore& store, QObject* parent)
    : QObject(parent), hub_(hub), appearance_(appearance), prefs_(store),
      loop_(std::make_unique<FeedLoop>(hub.timeSource()))
{
    startDelay_.setSingleShot(true);
    // The first pass runs when the delay ends, the next ones every 33 ms after it.
    connect(&startDelay_, &QTimer::timeout, this, [this] {
        if (!hub_.isViewActive()) return;
        // The repeating timer first fires one interval after it starts, so the first pass is made
        // by hand below. With a delay of 350 ms and a pass of 33 ms, passes are due about 350, 383
        // and 416 ms after the start.
        timer_.start(passMs);
        publishPass();
    });
    // The pass length is fixed from the start of each pass; a slow pass is not caught up.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &VideoFeeds::publishPass);
    connect(&hub_, &ClockController::viewStarted, this, &VideoFeeds::start);
    connect(&hub_, &ClockController::viewStopped, this, &VideoFeeds::stop);
}

VideoFeeds::~VideoFeeds()
{
    // Both calls run in the destructor's body, while the members that the queue's results and the
    // loop use still exist.
    work_.finish();
    stop();
}

bool VideoFeeds::enabled(VideoFeed feed) const
{
    return prefs_.get(keysOf(feed).enabled);
}

bool VideoFeeds::flipped(VideoFeed feed) const
{
    return prefs_.get(keysOf(feed).flipped);
}

void VideoFeeds::start()
{
    // The earlier edition's pictures are copied before the current one is restored, so a first
    // start after the upgrade shows the picture the operator left. Both are file work (a copy of
    // a whole folder, a decode of the stored picture): they run on the work queue like an import,
    // and a picture action asked for meanwhile follows them in order.
    struct Restored {
        std::optional<QString> error;
        std::shared_ptr<StillImage> picture;
        QStringList presets;
    };
    work_.run(
        this,
        [] {
            Restored r;
            const auto migration =
                ImageStorageMigration::run(legacyImageStorageDirectory(), StillImage::storageDirectory());
            if (migration.outcome == ImageStorageMigration::Outcome::failed)
                r.error = QStringLiteral("The earlier edition's still images could not be copied: ") +
                          migration.error;
            try {
                if (auto restored = StillImage::restore())
                    r.picture = std::make_shared<StillImage>(std::move(*restored));
                r.presets = StillImage::customPresetNames();
            } catch (const std::exception& e) {
                // This replaces a migration error noted above. If only the preset listing throws,
                // the picture already restored is still handed over along with the error.
                r.error = failureText(e);
            }
            return r;
        },
        [this](auto result) {
            try {
                Restored r = result();
                // With nothing restored, the picture already held stays.
                if (r.picture) stillImage_ = std::make_unique<StillImage>(std::move(*r.picture));
                customImagePresets_ = r.presets;
                stillImageError_ = r.error;
            } catch (const std::exception& e) {
                stillImageError_ = failureText(e);
            }
            hub_.noteChange();
            emit imageWorkDone();
        });
    // This does not wait for the queued restore; a picture that arrives later is picked up by the
    // next pass.
    pass(true);
    startDelay_.start(startDelayMs);
}

// Queued picture work is not cancelled here; its results are still applied to the members.
void VideoFeeds::stop()
{
    startDelay_.stop();
    timer_.stop();
    loop_->stopAll();
}

std::map<VideoFeed, QSizeF> VideoFeeds::requestedSizes() const
{
    return FeedLoop::requestedSizes(enabled(VideoFeed::analog), enabled(VideoFeed::digital),
                                    enabled(VideoFeed::image), stillImage_.get());
}

const std::set<VideoFeed>& VideoFeeds::failures() const
{
    return loop_->failures();
}

std::optional<QString> VideoFeeds::failureLine(VideoFeed feed) const
{
    const auto problem = loop_->problem(feed);
    if (!problem) return std::nullopt;
    const std::string_view name = rawText(feed);
    // The length is passed because a string view need not end in a null character.
    const QString quoted =
        QStringLiteral("\"%1\"").arg(QString::fromUtf8(name.data(), qsizetype(name.size())));
    switch (*problem) {
    case FeedLoop::Problem::noDaemon:
        return QStringLiteral("Could not start this video feed. No PipeWire daemon is running.");
    case FeedLoop::Problem::refused:
        return QStringLiteral("Could not start this video feed. PipeWire did not accept the %1 source.")
            .arg(quoted);
    case FeedLoop::Problem::daemonGone:
        break;
    }
    return QStringLiteral(
               "This video feed stopped: the PipeWire daemon went away. Trying again every %1 seconds.")
        .arg(LostStreamRetry::interval.count());
}

void VideoFeeds::publishPass()
{
    pass(false);
}

// `prepareOnly`: the face's first drawing at its size is the slow one, so it is made when the feeds
// start or the operator switches the face feed on, not when the first receiver connects during the
// show.
void VideoFeeds::pass(bool prepareOnly)
{
    // A copy, not a reference, so it can be compared with the loop's state after the pass.
    const auto failuresBefore = loop_->problems();
    const auto reading = hub_.currentReading();
    FeedLoop::Frames frames;
    frames.clockFace = appearance_.clockFace(reading);
    frames.flipClockFace = flipped(VideoFeed::analog);
    frames.digitalTime = ClockController::readoutText(reading);
    frames.flipDigital = flipped(VideoFeed::digital);
    // A borrowed pointer, null without a picture. The frames are rebuilt in each pass, so
    // replacing the picture between passes leaves no old pointer in use here.
    frames.image = stillImage_.get();
    frames.flipImage = flipped(VideoFeed::image);
    if (prepareOnly) return loop_->prepare(requestedSizes(), frames);
    loop_->pass(requestedSizes(), frames);
    // Announced only when the problems differ; otherwise views would be told of a change about 30
    // times a second.
    if (loop_->problems() != failuresBefore) hub_.noteChange();
}

void VideoFeeds::setEnabled(VideoFeed feed, bool on)
{
    // Written before the pass below, which reads the setting back through requestedSizes() and
    // would otherwise still see the feed as off.
    prefs_.set(keysOf(feed).enabled, on);
    if (on && feed == VideoFeed::analog && hub_.isViewActive()) pass(true);
    hub_.noteChange();
}

void VideoFeeds::setFlipped(VideoFeed feed, bool on)
{
    prefs_.set(keysOf(feed).flipped, on);
    hub_.noteChange();
}

// --- Image actions -------------------------------------------------------------------------------

template <class Work, class Apply> void VideoFeeds::imageAction(Work work, Apply apply)
{
    work_.run(this, std::move(work), [this, apply = std::move(apply)](auto result) mutable {
        try {
            // The result is taken inside the try, so a failure thrown there skips the apply step
            // and keeps the current picture. An old error is cleared only after the apply step
            // succeeds.
            apply(result());
            stillImageError_.reset();
        } catch (const std::exception& e) {
            stillImageError_ = failureText(e);
        }
        hub_.noteChange();
        emit imageWorkDone();
    });
}

void VideoFeeds::loadBuiltInImage(BuiltInImage image)
{
    // The work captures its argument by value because it runs later, on the worker; only the apply
    // step touches this object.
    imageAction([image] { return std::make_shared<StillImage>(StillImage::loadPreset(image)); },
                [this](Picture picture) { stillImage_ = std::make_unique<StillImage>(std::move(*picture)); });
}

void VideoFeeds::loadPresetImage(const QString& name)
{
    imageAction([name] { return std::make_shared<StillImage>(StillImage::loadPreset(name)); },
                [this](Picture picture) { stillImage_ = std::make_unique<StillImage>(std::move(*picture)); });
}

void VideoFeeds::importImage(const QString& path)
{
    imageAction([path] { return std::make_shared<StillImage>(StillImage::importFile(path)); },
                [this](Picture picture) { stillImage_ = std::make_unique<StillImage>(std::move(*picture)); });
}

void VideoFeeds::removeStillImage()
{
    imageAction(
        [] {
            StillImage::remove();
            // The value carries no meaning; it gives the apply step something to receive. The
            // shown picture goes only after the stored one was removed without an error.
            return true;
        },
        [this](bool) { stillImage_.reset(); });
}

void VideoFeeds::setImagePresetName(const QString& name)
{
    imagePresetName_ = name;
    hub_.noteChange();
}

void VideoFeeds::beginSaveImagePreset()
{
    if (!stillImage_) return;
    const QString filename = stillImage_->filename;
    const qsizetype dot = filename.lastIndexOf(u'.');
    // Drops only the last extension: "logo.final.png" gives "logo.final". A name without a dot, or
    // with its only dot in front such as ".png", is kept whole.
    imagePresetName_ = dot > 0 ? filename.left(dot) : filename;
    showingImagePresetName_ = true;
    hub_.noteChange();
}

void VideoFeeds::cancelSaveImagePreset()
{
    showingImagePresetName_ = false;
    hub_.noteChange();
}

void VideoFeeds::saveImagePreset()
{
    // The prompt closes at once, before the save has succeeded; a failure shows up later as the
    // image error.
    showingImagePresetName_ = false;
    hub_.noteChange();
    if (!stillImage_) return;
    // A copy of the picture shown now (its pixels are shared, not copied, until one side writes).
    imageAction(
        [picture = *stillImage_, name = imagePresetName_] { return StillImage::savePreset(picture, name); },
        [this](QString saved) {
            // Lists the name that savePreset returned, not the typed one, then sorts so the new
            // entry takes its place in the order.
            customImagePresets_.append(saved);
            StillImage::sortPresetNames(customImagePresets_);
        });
}

} // namespace tarnwick
