/*
 * Keeps one publisher running for each requested feed and hands it frames. A pass first compares
 * every feed's requested size with the one remembered in sizes_, starting, replacing or dropping
 * publishers in outputs_ and noting failed starts in failures_. Only then does it remember the new
 * sizes and publish, so frames go to publishers that match the current request.
 */
#include "syphon/SyphonFeedLoop.h"

#include "syphon/SyphonDigitalClock.h"
#include "syphon/SyphonStillImage.h"

namespace tarnwick {

namespace {

QString feedName(SyphonFeed feed)
{
    const std::string_view raw = rawText(feed);
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

std::optional<QSizeF> lookup(const SyphonFeedLoop::Sizes& sizes, SyphonFeed feed)
{
    const auto it = sizes.find(feed);
    if (it == sizes.end()) return std::nullopt;
    return it->second;
}

} // namespace

SyphonFeedLoop::SyphonFeedLoop(Factory factory) : factory_(std::move(factory))
{
    // An empty std::function tests false, so a default-constructed factory selects the real
    // publishers.
    if (!factory_)
        factory_ = [](const QString& name, QSizeF size) { return ClockSyphonOutput::create(name, size); };
}

SyphonFeedLoop::~SyphonFeedLoop()
{
    stopAll();
}

SyphonFeedLoop::Sizes SyphonFeedLoop::requestedSizes(bool analogEnabled, bool digitalEnabled,
                                                     bool imageEnabled, const SyphonStillImage* image)
{
    Sizes sizes;
    if (analogEnabled) sizes[SyphonFeed::analog] = *fixedFrameSize(SyphonFeed::analog);
    if (digitalEnabled) sizes[SyphonFeed::digital] = *fixedFrameSize(SyphonFeed::digital);
    if (imageEnabled && image && !image->frame.isNull())
        sizes[SyphonFeed::image] = QSizeF(image->frame.size());
    return sizes;
}

// The pointer is borrowed: a pass that replaces or drops this feed's publisher, or stopAll(), ends
// its life.
ClockSyphonOutput* SyphonFeedLoop::output(SyphonFeed feed) const
{
    const auto it = outputs_.find(feed);
    return it == outputs_.end() ? nullptr : it->second.get();
}

void SyphonFeedLoop::reconcile(SyphonFeed feed, const Sizes& requested)
{
    const auto want = lookup(requested, feed);
    const auto had = lookup(sizes_, feed);
    // Two absent sizes also compare equal, so a feed that stays off ends here, as does one whose
    // start failed at this same size.
    if (want == had) {
        // A publisher whose daemon went away can never send again: show it as failed, like
        // one that could not be started, and let the next size change try afresh.
        auto it = outputs_.find(feed);
        if (it != outputs_.end() && it->second->isBroken()) {
            it->second->stop();
            outputs_.erase(it);
            failures_.insert(feed);
        }
        return;
    }
    if (auto it = outputs_.find(feed); it != outputs_.end()) {
        // The old publisher is stopped and destroyed before the factory runs, so two never exist
        // under the same feed name. Going from 800 × 600 to 640 × 480 passes through here, then
        // creates the new one.
        auto old = std::move(it->second);
        outputs_.erase(it);
        old->stop();
    }
    if (want) {
        if (auto created = factory_(feedName(feed), *want)) {
            outputs_[feed] = std::move(created);
            failures_.erase(feed);
        } else {
            failures_.insert(feed);
        }
    } else {
        failures_.erase(feed);
    }
}

void SyphonFeedLoop::pass(const Sizes& requested, const Frames& frames)
{
    for (const SyphonFeed feed : allCases<SyphonFeed>())
        reconcile(feed, requested);
    // Not retried until the requested size changes (off and on again, another picture size).
    sizes_ = requested;

    // A feed that is off or failed has no publisher, so its frame is skipped.
    if (auto* analog = output(SyphonFeed::analog)) analog->publish(frames.clockFace, frames.flipClockFace);
    if (auto* digital = output(SyphonFeed::digital)) {
        const QString time = frames.digitalTime;
        digital->publish([&time] { return SyphonDigitalClock{time}.render(); }, frames.flipDigital);
    }
    if (auto* image = output(SyphonFeed::image); image && frames.image)
        image->publish(*frames.image, frames.flipImage);
}

void SyphonFeedLoop::stopAll()
{
    // Once sizes_ is emptied too, an unchanged request differs from the remembered one and starts
    // its publishers again.
    for (auto& [feed, output] : outputs_)
        output->stop();
    outputs_.clear();
    // A later pass starts from nothing, as a fresh loop would.
    sizes_.clear();
}

} // namespace tarnwick
