#include "feeds/FeedLoop.h"

#include "feeds/StillImage.h"

namespace tarnwick {

namespace {

QString feedName(VideoFeed feed)
{
    const std::string_view raw = rawText(feed);
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

std::optional<QSizeF> lookup(const FeedLoop::Sizes& sizes, VideoFeed feed)
{
    const auto it = sizes.find(feed);
    if (it == sizes.end()) return std::nullopt;
    return it->second;
}

} // namespace

FeedLoop::FeedLoop(const TimeSource& time, Factory factory) : factory_(std::move(factory))
{
    if (!factory_)
        factory_ = [&time](const QString& name, QSizeF size, StreamFailure* failure) {
            return FeedPublisher::create(name, size, time, failure);
        };
    for (const VideoFeed feed : allCases<VideoFeed>())
        retries_.try_emplace(feed, time);
}

FeedLoop::~FeedLoop()
{
    stopAll();
}

FeedLoop::Sizes FeedLoop::requestedSizes(bool analogEnabled, bool digitalEnabled, bool imageEnabled,
                                         const StillImage* image)
{
    Sizes sizes;
    if (analogEnabled) sizes[VideoFeed::analog] = *fixedFrameSize(VideoFeed::analog);
    if (digitalEnabled) sizes[VideoFeed::digital] = *fixedFrameSize(VideoFeed::digital);
    if (imageEnabled && image && !image->frame.isNull())
        sizes[VideoFeed::image] = QSizeF(image->frame.size());
    return sizes;
}

std::optional<FeedLoop::Problem> FeedLoop::problem(VideoFeed feed) const
{
    const auto it = problems_.find(feed);
    if (it == problems_.end()) return std::nullopt;
    return it->second;
}

void FeedLoop::fail(VideoFeed feed, Problem problem)
{
    failures_.insert(feed);
    problems_[feed] = problem;
}

void FeedLoop::recover(VideoFeed feed)
{
    failures_.erase(feed);
    problems_.erase(feed);
}

FeedPublisher* FeedLoop::output(VideoFeed feed) const
{
    const auto it = outputs_.find(feed);
    return it == outputs_.end() ? nullptr : it->second.get();
}

void FeedLoop::reconcile(VideoFeed feed, const Sizes& requested)
{
    LostStreamRetry& retry = retries_.at(feed);
    const auto want = lookup(requested, feed);
    const auto had = lookup(sizes_, feed);
    if (want == had) {
        auto it = outputs_.find(feed);
        if (it != outputs_.end()) {
            FeedPublisher& output = *it->second;
            // One the daemon refused or never made ready failed to start: shown as failed, and
            // tried again only where it was a try after a loss (the daemon may still be coming
            // back); otherwise it waits for the feed to be switched off and on or resized.
            if (output.failedToStart()) {
                output.stop();
                outputs_.erase(it);
                // A try after a loss keeps saying the daemon went away: it is still being tried.
                if (retry.isLost()) {
                    retry.noteLost();
                    fail(feed, Problem::daemonGone);
                } else {
                    fail(feed, Problem::refused);
                }
                return;
            }
            // A publisher whose daemon went away can never send again: show it as failed, and
            // try a fresh one now and then. A show machine without a window has no switch to
            // turn the feed off and on, and a restarted daemon must get its feeds back
            // (DaemonFailure.ALostStreamComesBackWhenTheDaemonDoes).
            if (output.isBroken()) {
                output.stop();
                outputs_.erase(it);
                fail(feed, Problem::daemonGone);
                retry.noteLost();
                return;
            }
            if (output.isReady()) {
                recover(feed);
                retry.clear();
            }
            return;
        }
        if (!want || !retry.takeTry()) return;
        // Counted as back once the new one is ready; until then the feed stays shown as failed.
        StreamFailure failure = StreamFailure::refused;
        if (auto created = factory_(feedName(feed), *want, &failure)) outputs_[feed] = std::move(created);
        return;
    }
    retry.clear();
    if (auto it = outputs_.find(feed); it != outputs_.end()) {
        auto old = std::move(it->second);
        outputs_.erase(it);
        old->stop();
    }
    if (want) {
        // Not waited for: the publisher is ready a few milliseconds later, or times out and is
        // shown as failed on a later pass.
        StreamFailure failure = StreamFailure::refused;
        if (auto created = factory_(feedName(feed), *want, &failure)) {
            outputs_[feed] = std::move(created);
            recover(feed);
        } else {
            fail(feed, failure == StreamFailure::noDaemon ? Problem::noDaemon : Problem::refused);
        }
    } else {
        recover(feed);
    }
}

void FeedLoop::pass(const Sizes& requested, const Frames& frames)
{
    for (const VideoFeed feed : allCases<VideoFeed>())
        reconcile(feed, requested);
    // Not retried until the requested size changes (off and on again, another picture size).
    sizes_ = requested;

    if (auto* analog = output(VideoFeed::analog); analog && frames.clockFace) {
        const QSize size = analog->frameSize();
        analog->publish(FeedPublisher::FrameSource([&]() -> std::optional<FeedFrame> {
                            if (!faceFrame_) faceFrame_ = std::make_unique<FaceFeedFrame>();
                            return faceFrame_->render(*frames.clockFace, size);
                        }),
                        frames.flipClockFace);
    }
    if (auto* digital = output(VideoFeed::digital)) {
        digital->publish(FeedPublisher::FrameSource([&]() -> std::optional<FeedFrame> {
                             return digitalFrame_.render(frames.digitalTime);
                         }),
                         frames.flipDigital);
    }
    if (auto* image = output(VideoFeed::image); image && frames.image)
        image->publish(*frames.image, frames.flipImage);
}

void FeedLoop::prepare(const Sizes& requested, const Frames& frames)
{
    const auto face = requested.find(VideoFeed::analog);
    if (face == requested.end() || !frames.clockFace) return;
    if (!faceFrame_) faceFrame_ = std::make_unique<FaceFeedFrame>();
    // The size the publisher will have (FeedPublisher::create truncates the same way).
    faceFrame_->render(*frames.clockFace, QSize(int(face->second.width()), int(face->second.height())));
}

void FeedLoop::stopAll()
{
    for (auto& [feed, output] : outputs_)
        output->stop();
    outputs_.clear();
    for (auto& entry : retries_)
        entry.second.clear();
    // A later pass starts from nothing, as a fresh loop would.
    sizes_.clear();
}

} // namespace tarnwick
