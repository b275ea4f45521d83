// The hub's clock logic: the two lifecycles (view, engine step), the mode and transport operations,
// and the Time tab's actions. Every operation reads "now" once from the time source at its start,
// runs an engine step there, works on the clock, and stores it back whole.
#include "controller/ClockController.h"

#include "clock/Day.h"

#include "clock/DueInstant.h"
#include "clock/TimeSource.h"
#include "controller/EnteredSpeed.h"
#include "face/DecimalText.h"

#include <QLocale>

namespace tarnwick {
namespace {

constexpr std::int64_t engineTickNs = 20'000'000;

qint64 truncated(double seconds)
{
    return static_cast<qint64>(seconds);
}

QString decimalText(double value)
{
    return QString::fromStdString(shortestDecimal(value));
}

// A multiplier in the user's locale default number format ("20", "2.5", "1,000").
QString localeNumber(double value)
{
    return QLocale().toString(value, 'f', QLocale::FloatingPointShortest);
}

std::optional<double> asStop(std::optional<qint64> seconds)
{
    return seconds ? std::optional<double>(static_cast<double>(*seconds)) : std::nullopt;
}

} // namespace

ClockController::ClockController(const TimeSource& time, QObject* parent)
    : QObject(parent), time_(time), engineTimer_(StepTimer::forSource(time))
{
    // One step, then a single-shot timer armed after each step: ticks never pile up.
    connect(engineTimer_.get(), &StepTimer::timeout, this, &ClockController::engineStep);
}

ClockController::~ClockController()
{
    // Stop the engine, but tell nobody: whoever listens may already be gone.
    blockSignals(true);
    viewDisappeared();
}

ClockTime::Reading ClockController::currentReading() const
{
    return clock_.reading(time_.now(), time_.wallNow());
}

void ClockController::setSchedule(Schedule* schedule)
{
    schedule_ = schedule;
}

void ClockController::noteChange()
{
    viewChangesPending_ = true;
    // Whatever changed may bring the next due instant forward (a new speed, direction, mode, stop
    // time or list); every operation ends here, so this is where the engine step is re-planned.
    replanEngineStep();
    emit changed();
}

bool ClockController::flushViewChanges()
{
    if (!viewChangesPending_) return false;
    viewChangesPending_ = false;
    emit viewChanged();
    return true;
}

// --- The view's life -------------------------------------------------------------------------

void ClockController::viewAppeared()
{
    if (viewActive_) return;
    viewActive_ = true;
    const auto r = clock_.reading(time_.now(), time_.wallNow());
    configuredStart_ = truncated(r.seconds);
    startTime_ = TimeFields::fromSeconds(configuredStart_);
    engineStep(); // the first step runs at once
    emit viewStarted();
    noteChange();
}

void ClockController::viewDisappeared()
{
    if (!viewActive_) return;
    viewActive_ = false;
    engineTimer_->stop();
    emit viewStopped();
    noteChange();
}

void ClockController::engineStep()
{
    if (!viewActive_) return;
    const Instant at = time_.now();
    const WallDate date = time_.wallNow();
    advancePlayback(at, date);
    // Armed after the step, from the instant its work ended: the regular tick comes 20 ms after
    // that, the next due instant as planned from the step's own instant (what fell due during the
    // step's work runs at once).
    const Instant now = time_.now();
    Instant next{now.nanoseconds + engineTickNs};
    if (const auto due = nextDueInstant(clock_, at, date, plannedTimes())) next = std::min(next, *due);
    engineTimer_->arm(next);
}

std::span<const std::int32_t> ClockController::plannedTimes() const
{
    return schedule_ ? schedule_->plannedTimes() : std::span<const std::int32_t>{};
}

void ClockController::replanEngineStep()
{
    // Only between steps: a step (the timer has fired and is not yet re-armed) plans when it ends.
    if (!viewActive_ || !engineTimer_->isActive()) return;
    // Planned from the last step, which every operation runs at its start at the instant it then
    // uses: no further look at the clocks.
    const auto due = nextDueInstant(clock_, lastStepInstant_, lastStepDate_, plannedTimes());
    if (due && *due < engineTimer_->deadline()) engineTimer_->arm(*due);
}

void ClockController::restartSampling()
{
    if (schedule_) schedule_->restartSampling();
}

void ClockController::reportEvent(ClockTime::Event event, double seconds)
{
    emit eventReported(event, seconds);
}

void ClockController::reportDue(const ClockTime::Events& events)
{
    // A transport operation completes a due catch-up or stop itself before it changes the clock.
    // The operations here run an engine step at the same instant first, so this list is empty;
    // should it ever hold anything, it is reported rather than lost.
    for (const auto& [event, seconds] : events)
        reportEvent(event, seconds);
}

// --- Clock operations --------------------------------------------------------------------------

void ClockController::advancePlayback(Instant at)
{
    advancePlayback(at, time_.wallNow());
}

void ClockController::advancePlayback(Instant at, WallDate date)
{
    lastStepInstant_ = at;
    lastStepDate_ = date;
    if (schedule_) schedule_->sample(at, date);
    const bool hadCatchup = clock_.catchupTarget.has_value();
    ClockTime next = clock_;
    const auto events = next.advance(at, date);
    if (events.empty()) return;
    clock_ = next;
    if (clock_.isLive()) restartSampling(); // a catch-up to live just ended
    if (hadCatchup && !clock_.catchupTarget) {
        configuredSpeed_ = 1.0;
        speedText_ = QStringLiteral("1");
        speedError_ = false;
    }
    for (const auto& [event, seconds] : events)
        reportEvent(event, seconds);
    noteChange();
}

void ClockController::configureStart(qint64 seconds)
{
    configuredStart_ = seconds;
    startTime_ = TimeFields::fromSeconds(seconds);
}

void ClockController::setMode(bool live)
{
    if (live == clock_.isLive()) return; // a catch-up in progress is not disturbed
    const Instant now = time_.now();
    const WallDate date = time_.wallNow();
    advancePlayback(now, date);
    if (live) {
        restartSampling();
        clock_.enterLive();
        configuredSpeed_ = 1.0;
        speedText_ = QStringLiteral("1");
        speedError_ = false;
        configureStart(truncated(clock_.reading(now, date).seconds));
    } else {
        const auto r = clock_.reading(now, date);
        clock_.enterPlaybackFromLive(r.seconds, now);
        configureStart(truncated(r.seconds));
        reportEvent(ClockTime::Event::started, r.seconds);
        advancePlayback(now, date);
    }
    timeError_ = false;
    noteChange();
}

void ClockController::togglePlayback(bool resumeAllowed)
{
    const Instant now = time_.now();
    const WallDate date = time_.wallNow();
    advancePlayback(now, date);
    if (clock_.isLive()) return;
    const auto r = clock_.reading(now, date);
    const bool halted = r.isStopped || r.isPaused;
    if (!resumeAllowed && halted) return; // the remote stop command only ever pauses
    reportDue(clock_.togglePlayback(now, date));
    reportEvent(halted ? ClockTime::Event::resumed : ClockTime::Event::paused, r.seconds);
    advancePlayback(now, date);
    noteChange();
}

void ClockController::followTimecode(double seconds, Instant at, double speed, Direction direction,
                                     Follow how)
{
    const Instant now = time_.now();
    const WallDate date = time_.wallNow();
    // Messages up to now fire by the course the face was on.
    advancePlayback(now, date);
    ClockTime next;
    next.direction = direction;
    next.restartAt(wrapToDay(seconds), at, ClockTime::speedRange.clamp(speed), std::nullopt);
    if (next == clock_) return;
    clock_ = next;
    if (how != Follow::correct) {
        restartSampling();
        reportEvent(ClockTime::Event::started, clock_.reading(now, date).seconds);
    }
    advancePlayback(now, date);
    noteChange();
}

void ClockController::restartPlayback(qint64 start, double speed)
{
    restart(start, speed, std::nullopt);
}

void ClockController::restart(qint64 start, double speed, std::optional<qint64> newStop)
{
    const Instant now = time_.now();
    const WallDate date = time_.wallNow();
    advancePlayback(now, date);
    // The stop in force goes on, unless the Time tab's restart brings a newly typed one.
    clock_.restartAt(static_cast<double>(start), now, speed, newStop ? asStop(newStop) : clock_.stopTarget);
    restartSampling();
    configuredSpeed_ = speed;
    speedText_ = decimalText(speed);
    timeError_ = false;
    speedError_ = false;
    configureStart(start);
    reportEvent(ClockTime::Event::started, static_cast<double>(start));
    if (schedule_) schedule_->restartedAt(start);
    advancePlayback(now, date);
    noteChange();
}

void ClockController::transitionMode(bool toLive, std::optional<double> multiplier)
{
    const Instant now = time_.now();
    const WallDate date = time_.wallNow();
    advancePlayback(now, date);
    if (toLive == clock_.isLive() && !clock_.liveDistance) return;
    // The remote command always carries a multiplier greater than 1; without one a catch-up
    // has no rate to run at, so nothing happens.
    if (!multiplier) return;
    const auto r = clock_.reading(now, date);
    if (toLive) {
        clock_.catchUpToLive(*multiplier, r.seconds, now, date);
    } else {
        clock_.transitionToPlayback(*multiplier, r.seconds, now, static_cast<double>(configuredStart_));
        reportEvent(ClockTime::Event::started, r.seconds);
    }
    advancePlayback(now, date);
    noteChange();
}

void ClockController::catchUp(double multiplier, int target)
{
    const Instant now = time_.now();
    const WallDate date = time_.wallNow();
    advancePlayback(now, date);
    const auto r = clock_.reading(now, date);
    std::optional<ClockTime::Event> event;
    if (clock_.isLive()) {
        configureStart(truncated(r.seconds));
        event = ClockTime::Event::started;
    } else if (r.isStopped || r.isPaused) {
        event = ClockTime::Event::resumed;
    }
    clock_.catchUpToTarget(multiplier, r, now, static_cast<double>(target));
    if (event) reportEvent(*event, r.seconds);
    advancePlayback(now, date);
    noteChange();
}

void ClockController::captureLiveStart(WallDate date, Instant now)
{
    const double s = ClockTime::wallSeconds(date);
    configureStart(truncated(s));
    timeError_ = false;
    reportEvent(ClockTime::Event::started, s);
    advancePlayback(now, date);
}

void ClockController::load(const ShowTime& show)
{
    const Instant instant = time_.now();
    const WallDate date = time_.wallNow();
    const std::optional<double> stop =
        show.stopEnabled ? std::optional<double>(static_cast<double>(show.stop)) : std::nullopt;
    const std::optional<double> start =
        show.live ? std::nullopt : std::optional<double>(static_cast<double>(show.start));
    clock_ = ClockTime::fromSettings(show.speed, show.direction, stop, start, instant, date, instant);
    restartSampling();
    configureStart(show.start);
    configuredSpeed_ = show.speed;
    stopTime_ = TimeFields::fromSeconds(show.stop);
    speedText_ = decimalText(show.speed);
    timeError_ = stopError_ = speedError_ = false;
    if (!show.live) {
        reportEvent(ClockTime::Event::started, static_cast<double>(show.start));
        advancePlayback(instant, date);
    }
    noteChange();
}

// --- Time tab ----------------------------------------------------------------------------------

std::optional<qint64> ClockController::stopTarget() const
{
    if (!clock_.stopTarget) return std::nullopt;
    return static_cast<qint64>(*clock_.stopTarget);
}

void ClockController::setStartTime(const TimeFields& fields)
{
    startTime_ = fields;
    noteChange();
}

void ClockController::setStopTime(const TimeFields& fields)
{
    stopTime_ = fields;
    noteChange();
}

void ClockController::setSpeedText(const QString& text)
{
    speedText_ = text;
    noteChange();
}

void ClockController::setConfiguredStart(qint64 seconds)
{
    configureStart(seconds);
    timeError_ = false;
    noteChange();
}

void ClockController::applyTime()
{
    const auto start = startTime_.value();
    const auto stop = stopTime_.value();
    const auto m = enteredSpeed(speedText_);
    timeError_ = !start;
    stopError_ = stopEnabled() && !stop;
    speedError_ = !m;
    if (!start || !m || stopError_) {
        noteChange();
        return;
    }
    std::optional<qint64> newStop;
    if (stopEnabled()) {
        // The typed stop time comes into force with the restart.
        stopTime_ = TimeFields::fromSeconds(*stop);
        newStop = *stop;
    }
    restart(*start, *m, newStop);
}

void ClockController::holdTime()
{
    applyTime();
    if (timeError_ || speedError_ || stopError_ || clock_.isLive()) return;
    const Instant now = time_.now();
    const WallDate date = time_.wallNow();
    const auto r = clock_.reading(now, date);
    if (r.isPaused || r.isStopped) return;
    reportDue(clock_.togglePlayback(now, date));
    reportEvent(ClockTime::Event::paused, r.seconds);
    noteChange();
}

void ClockController::applyStopTime()
{
    const auto stop = stopTime_.value();
    if (!stop) {
        stopError_ = true;
        noteChange();
        return;
    }
    // One look at the clocks for the whole operation: a second, later instant could fall past a
    // catch-up's end that the step at the first one did not see.
    const Instant now = time_.now();
    const WallDate date = time_.wallNow();
    advancePlayback(now, date);
    stopError_ = false;
    stopTime_ = TimeFields::fromSeconds(*stop);
    // Typing a stop time while the check box is off only stores it in the fields.
    if (stopEnabled()) reportDue(clock_.setStopTarget(static_cast<double>(*stop), now, date));
    noteChange();
}

void ClockController::setStopEnabled(bool on)
{
    std::optional<qint64> target;
    if (on) {
        target = stopTime_.value();
        if (!target) {
            stopError_ = true; // the box stays off: the stop is not changed
            noteChange();
            return;
        }
        stopTime_ = TimeFields::fromSeconds(*target);
        stopError_ = false;
    }
    const Instant now = time_.now();
    const WallDate date = time_.wallNow();
    advancePlayback(now, date);
    const auto r = clock_.reading(now, date);
    reportDue(clock_.setStopTarget(asStop(target), now, date));
    // Switching the stop off while stopped lets the clock run on from where it stood.
    if (r.isStopped && !on && clock_.anchor) reportEvent(ClockTime::Event::resumed, r.seconds);
    advancePlayback(now, date);
    noteChange();
}

void ClockController::applySpeed()
{
    const auto m = enteredSpeed(speedText_);
    if (!m) {
        speedError_ = true;
        noteChange();
        return;
    }
    speedError_ = false;
    const Instant now = time_.now();
    const WallDate date = time_.wallNow();
    advancePlayback(now, date);
    speedText_ = decimalText(*m);
    configuredSpeed_ = *m;
    const bool wasLive = clock_.isLive();
    reportDue(clock_.setSpeed(*m, now, date));
    if (wasLive && !clock_.isLive()) captureLiveStart(date, now);
    noteChange();
}

void ClockController::applySpeed(double multiplier)
{
    speedText_ = decimalText(multiplier);
    applySpeed();
}

void ClockController::setDirection(Direction direction)
{
    const Instant now = time_.now();
    const WallDate date = time_.wallNow();
    advancePlayback(now, date);
    const bool wasLive = clock_.isLive();
    reportDue(clock_.setDirection(direction, now, date));
    if (wasLive && !clock_.isLive()) captureLiveStart(date, now);
    noteChange();
}

std::optional<ClockController::ShowTime> ClockController::showTime() const
{
    const auto start = startTime_.value();
    const auto stop = stopTime_.value();
    const auto speed = enteredSpeed(speedText_);
    if (!start || !stop || !speed) return std::nullopt;
    return ShowTime{clock_.isLive(), *start, *speed, clock_.direction, stopEnabled(), *stop};
}

std::optional<ClockController::ShowTime> ClockController::validatedShowTime()
{
    timeError_ = !startTime_.value();
    stopError_ = !stopTime_.value();
    speedError_ = !enteredSpeed(speedText_);
    const auto show = showTime();
    if (!show) noteChange();
    return show;
}

QString ClockController::catchupNote() const
{
    if (clock_.liveDistance)
        return QStringLiteral("Catching live time at ") + localeNumber(clock_.speed) + QStringLiteral("×");
    if (clock_.catchupTarget)
        return QStringLiteral("Catch-up · ") + localeNumber(clock_.speed) + QStringLiteral("× until ") +
               TimeFields::timeText(*clock_.catchupTarget);
    return {};
}

std::optional<QString> ClockController::activeStopNote() const
{
    const auto active = stopTarget();
    if (!active) return std::nullopt;
    const auto typed = stopTime_.value();
    if (typed && *typed == *active) return std::nullopt;
    return QStringLiteral("Active stop time: ") + TimeFields::fromSeconds(*active).text();
}

QString ClockController::readoutText(const ClockTime::Reading& reading)
{
    return TimeFields::timeText(reading.seconds);
}

QString ClockController::readoutStatus(const ClockTime::Reading& reading)
{
    return reading.isPaused ? QStringLiteral("Paused") : QStringLiteral("Stopped");
}

} // namespace tarnwick
