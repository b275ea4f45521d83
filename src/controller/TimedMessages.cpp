#include "controller/TimedMessages.h"

#include "clock/TimeSource.h"
#include "controller/OSCLink.h"
#include "system/Randomness.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {
namespace {

// Live mode fires only while the wall clock runs like the monotonic clock; a jump of the
// time of day (a change of the computer's clock or zone) sets a new baseline instead.
constexpr double maxClockDisagreement = 0.5;
constexpr double maxFaceDisagreement = 0.05;

} // namespace

TimedMessages::TimedMessages(ClockController& hub, OSCLink& osc, QObject* parent)
    : QObject(parent), hub_(hub), osc_(osc)
{
    hub_.setSchedule(this);
    // Nothing crossed while sending was off fires once it is on again.
    connect(&osc_, &OSCLink::sendEnabledChanged, this, [this] { restartSampling(); });
}

TimedMessages::~TimedMessages()
{
    hub_.setSchedule(nullptr);
}

std::span<const std::int32_t> TimedMessages::plannedTimes() const
{
    // The sampler fires nothing while sending is off; then only the clock's own events are planned.
    if (messages_.empty() || !osc_.sendEnabled()) return {};
    return index_.times();
}

void TimedMessages::sample(Instant at, WallDate date)
{
    if (messages_.empty() || !osc_.sendEnabled()) {
        previous_.reset();
        return;
    }
    const ClockTime& clock = hub_.clock();
    const double current = clock.reading(at, date).seconds;
    const auto old = previous_;
    previous_ = Sample{at, date, current};
    if (!old || !(old->instant < at)) return; // the first sample only sets the baseline

    double distance = 0;
    if (clock.isLive()) {
        const double wall = elapsedSeconds(old->date, date);
        const double mono = elapsedSeconds(old->instant, at);
        if (!(wall > 0) || !(std::fabs(wall - mono) < maxClockDisagreement)) return;
        if (!(dayDistance(current, wrapToDay(old->seconds + wall)) < maxFaceDisagreement)) return;
        distance = wall;
    } else if (!clock.pausedSeconds && !clock.frozenReading) {
        distance = clock.distanceTravelled(at) - clock.distanceTravelled(old->instant);
        if (!(distance >= 0)) distance = 0; // negative or not a number
    }
    const Direction direction = clock.isLive() ? Direction::forward : clock.direction;
    const auto crossed = index_.crossed(messages_, old->seconds, distance, direction);
    if (crossed.empty()) return;
    // Copy the commands first: a send may report synchronously and views may react.
    std::vector<std::string> commands;
    commands.reserve(crossed.size());
    for (std::size_t i : crossed)
        commands.push_back(messages_[i].command);
    fire(commands);
}

void TimedMessages::restartedAt(qint64 start)
{
    // A restart begins exactly on these entries; the sampler, reset by the restart, would
    // never see the clock cross them.
    if (!osc_.sendEnabled()) return;
    std::vector<std::string> commands;
    for (const auto& entry : messages_)
        if (entry.seconds == start) commands.push_back(entry.command);
    fire(commands);
}

void TimedMessages::fire(const std::vector<std::string>& commands)
{
    for (const auto& command : commands)
        if (const auto message = OSCMessage::fromText(command)) osc_.send(*message, true);
}

void TimedMessages::setScheduleTime(const TimeFields& fields)
{
    scheduleTime_ = fields;
    hub_.noteChange();
}

void TimedMessages::setScheduleCommand(const QString& text)
{
    scheduleCommand_ = text;
    hub_.noteChange();
}

void TimedMessages::add()
{
    const auto t = scheduleTime_.value();
    if (!t) {
        scheduleError_ = QStringLiteral("Enter a valid 24-hour time.");
        hub_.noteChange();
        return;
    }
    TimedOSCMessage entry{Uuid::version4(randomBytes<16>()), *t, scheduleCommand_.trimmed().toStdString()};
    if (!entry.isValid()) {
        scheduleError_ = QStringLiteral("Enter a valid OSC address and arguments.");
        hub_.noteChange();
        return;
    }
    // The baseline becomes now, so an entry for a time already passed cannot fire.
    hub_.advancePlayback(hub_.timeSource().now());
    messages_.push_back(std::move(entry));
    listChanged();
    scheduleCommand_.clear();
    scheduleError_.reset();
    hub_.noteChange();
}

void TimedMessages::remove(const Uuid& id)
{
    hub_.advancePlayback(hub_.timeSource().now());
    std::erase_if(messages_, [&](const TimedOSCMessage& m) { return m.id == id; });
    listChanged();
    hub_.noteChange();
}

void TimedMessages::replace(const std::vector<TimedOSCMessage>& messages)
{
    previous_.reset();
    messages_ = messages;
    listChanged();
    scheduleError_.reset();
    hub_.noteChange();
}

void TimedMessages::listChanged()
{
    index_ = TimedOSCIndex(messages_);
}

} // namespace tarnwick
