// Timed messages: the operator's list, and the sampler that fires every entry whose time the
// face has crossed since the previous engine tick, in whatever mode, speed and direction the
// clock runs, across midnight, and never twice for one crossing.
#include "controller/ClockController.h"

#include "clock/TimeSource.h"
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

void ClockController::sampleTimedOSC(Instant at)
{
    sampleTimedOSC(at, time_.wallNow());
}

void ClockController::sampleTimedOSC(Instant at, WallDate date)
{
    if (scheduledMessages_.empty() || !oscSendEnabled()) {
        scheduleSample_.previous.reset();
        return;
    }
    const double current = clock_.reading(at, date).seconds;
    const auto old = scheduleSample_.previous;
    scheduleSample_.previous = OSCScheduleSample::Sample{at, date, current};
    if (!old || !(old->instant < at)) return; // the first sample only sets the baseline

    double distance = 0;
    if (clock_.isLive()) {
        const double wall = elapsedSeconds(old->date, date);
        const double mono = elapsedSeconds(old->instant, at);
        if (!(wall > 0) || !(std::fabs(wall - mono) < maxClockDisagreement)) return;
        const double expected = wrapToDay(old->seconds + wall);
        const double d = dayDistance(current, expected);
        if (!(d < maxFaceDisagreement)) return;
        distance = wall;
    } else if (!clock_.pausedSeconds && !clock_.frozenReading) {
        distance = clock_.distanceTravelled(at) - clock_.distanceTravelled(old->instant);
        if (!(distance >= 0)) distance = 0; // negative or not a number
    }
    const Direction direction = clock_.isLive() ? Direction::forward : clock_.direction;
    const auto crossed = timedIndex_.crossed(scheduledMessages_, old->seconds, distance, direction);
    if (crossed.empty()) return;
    // Copy the commands first: a send may report synchronously and views may react.
    std::vector<std::string> commands;
    commands.reserve(crossed.size());
    for (std::size_t i : crossed)
        commands.push_back(scheduledMessages_[i].command);
    for (const auto& command : commands)
        if (const auto message = OSCMessage::fromText(command)) sendOSC(*message, true);
}

void ClockController::sendTimedMessagesAt(qint64 start)
{
    // A restart begins exactly on these entries; the sampler, reset by the restart, would
    // never see the clock cross them.
    if (!oscSendEnabled()) return;
    std::vector<std::string> commands;
    for (const auto& entry : scheduledMessages_)
        if (entry.seconds == start) commands.push_back(entry.command);
    for (const auto& command : commands)
        if (const auto message = OSCMessage::fromText(command)) sendOSC(*message, true);
}

void ClockController::setScheduleTime(const TimeFields& fields)
{
    scheduleTime_ = fields;
    notify();
}

void ClockController::setScheduleCommand(const QString& text)
{
    scheduleCommand_ = text;
    notify();
}

void ClockController::addTimedOSC()
{
    const auto t = scheduleTime_.value();
    if (!t) {
        scheduleError_ = QStringLiteral("Enter a valid 24-hour time.");
        notify();
        return;
    }
    TimedOSCMessage entry{Uuid::version4(randomBytes<16>()), *t, scheduleCommand_.trimmed().toStdString()};
    if (!entry.isValid()) {
        scheduleError_ = QStringLiteral("Enter a valid OSC address and arguments.");
        notify();
        return;
    }
    // The baseline becomes now, so an entry for a time already passed cannot fire.
    advancePlayback(time_.now());
    scheduledMessages_.push_back(std::move(entry));
    timedListChanged();
    scheduleCommand_.clear();
    scheduleError_.reset();
    notify();
}

void ClockController::removeTimedOSC(const Uuid& id)
{
    advancePlayback(time_.now());
    std::erase_if(scheduledMessages_, [&](const TimedOSCMessage& m) { return m.id == id; });
    timedListChanged();
    notify();
}

void ClockController::timedListChanged()
{
    timedIndex_ = TimedOSCIndex(scheduledMessages_);
}

} // namespace tarnwick
