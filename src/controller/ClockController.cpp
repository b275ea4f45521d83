// The controller's clock logic: the two lifecycles (view, engine tick), the mode and
// transport operations, and the Time tab's actions. Every operation reads "now" once from the
// time source at its start, works on the clock, and stores it back whole.
#include "controller/ClockController.h"

#include "clock/DueInstant.h"
#include "clock/TimeSource.h"
#include "controller/EnteredSpeed.h"
#include "face/DecimalText.h"
#include "face/FacePainter.h"
#include "feeds/FeedLoop.h"
#include "feeds/StillImage.h"
#include "osc/QLabOSCConnection.h"
#include "preferences/PreferencesStore.h"
#include "settings/SettingsDocument.h"
#include "timecode/TimecodeOutput.h"
#include "web/WebViewServer.h"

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

} // namespace

ClockController::ClockController(PreferencesStore& store, const TimeSource& time, UpdateChecker* updates,
                                 QObject* parent)
    : QObject(parent), store_(store), prefs_(store), time_(time), updates_(updates),
      engineTimer_(StepTimer::forSource(time))
{
    // One step, then a single-shot timer armed after each step: ticks never pile up.
    connect(engineTimer_.get(), &StepTimer::timeout, this, &ClockController::engineStep);
    initClockSync();
    initOSC();
    initFeeds();
    initWeb();
    initTimecode();
}

ClockController::~ClockController()
{
    // Stop every task, but tell nobody: whoever listens may already be gone.
    blockSignals(true);
    viewDisappeared();
}

ClockTime::Reading ClockController::currentReading() const
{
    return clock_.reading(time_.now(), time_.wallNow());
}

void ClockController::notify()
{
    viewChangesPending_ = true;
    // Whatever changed may bring the next due instant forward (a new speed, direction, mode, stop
    // time or list); every operation ends here, so this is where the engine step is re-planned.
    replanEngineStep();
    timecodeFollowsClock();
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
    checkClockSync();
    clockSyncTimer_.start();
    restartListener();
    startFeeds();
    startTimecode();
    notify();
}

void ClockController::viewDisappeared()
{
    if (!viewActive_) return;
    viewActive_ = false;
    engineTimer_->stop();
    clockSyncTimer_.stop();
    stopListener();
    stopFeeds();
    stopTimecode();
    closeQLabConnection();
    oscSendStatus_.reset();
    notify();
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
    // The sampler fires nothing while sending is off; then only the clock's own events are planned.
    if (scheduledMessages_.empty() || !oscSendEnabled()) return {};
    return timedIndex_.times();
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

void ClockController::reportDue(const ClockTime::Events& events)
{
    // A transport operation completes a due catch-up or stop itself before it changes the clock.
    // The operations here run an engine step at the same instant first, so this list is empty;
    // should it ever hold anything, it is reported rather than lost.
    for (const auto& [event, seconds] : events)
        sendEvent(event, seconds);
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
    sampleTimedOSC(at, date);
    const bool hadCatchup = clock_.catchupTarget.has_value();
    ClockTime next = clock_;
    const auto events = next.advance(at, date);
    if (events.empty()) return;
    clock_ = next;
    if (clock_.isLive()) scheduleSample_.previous.reset(); // a catch-up to live just ended
    if (hadCatchup && !clock_.catchupTarget) {
        configuredSpeed_ = 1.0;
        speedText_ = QStringLiteral("1");
        speedError_ = false;
    }
    for (const auto& [event, seconds] : events)
        sendEvent(event, seconds);
    notify();
}

void ClockController::setMode(bool live)
{
    if (live == clock_.isLive()) return; // a catch-up in progress is not disturbed
    const Instant now = time_.now();
    const WallDate date = time_.wallNow();
    advancePlayback(now, date);
    if (live) {
        scheduleSample_.previous.reset();
        clock_.enterLive();
        configuredSpeed_ = 1.0;
        speedText_ = QStringLiteral("1");
        speedError_ = false;
        const auto r = clock_.reading(now, date);
        configuredStart_ = truncated(r.seconds);
        startTime_ = TimeFields::fromSeconds(configuredStart_);
    } else {
        const auto r = clock_.reading(now, date);
        clock_.enterPlaybackFromLive(r.seconds, now);
        configuredStart_ = truncated(r.seconds);
        startTime_ = TimeFields::fromSeconds(configuredStart_);
        sendEvent(ClockTime::Event::started, r.seconds);
        advancePlayback(now, date);
    }
    timeError_ = false;
    notify();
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
    sendEvent(halted ? ClockTime::Event::resumed : ClockTime::Event::paused, r.seconds);
    advancePlayback(now, date);
    notify();
}

void ClockController::restartPlayback(qint64 start, double speed)
{
    const Instant now = time_.now();
    const WallDate date = time_.wallNow();
    advancePlayback(now, date);
    const std::optional<double> stop =
        stopEnabled_ ? std::optional<double>(static_cast<double>(stopTarget_)) : std::nullopt;
    clock_.restartAt(static_cast<double>(start), now, speed, stop);
    scheduleSample_.previous.reset();
    configuredSpeed_ = speed;
    speedText_ = decimalText(speed);
    timeError_ = false;
    speedError_ = false;
    configuredStart_ = start;
    startTime_ = TimeFields::fromSeconds(start);
    sendEvent(ClockTime::Event::started, static_cast<double>(start));
    sendTimedMessagesAt(start);
    advancePlayback(now, date);
    notify();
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
        const auto second = clock_.reading(now, date);
        clock_.transitionToPlayback(*multiplier, second.seconds, now, static_cast<double>(configuredStart_));
        sendEvent(ClockTime::Event::started, r.seconds);
    }
    advancePlayback(now, date);
    notify();
}

void ClockController::captureLiveStart(WallDate date)
{
    captureLiveStart(date, time_.now());
}

void ClockController::captureLiveStart(WallDate date, Instant now)
{
    const double s = ClockTime::wallSeconds(date);
    configuredStart_ = truncated(s);
    startTime_ = TimeFields::fromSeconds(configuredStart_);
    timeError_ = false;
    sendEvent(ClockTime::Event::started, s);
    advancePlayback(now, date);
}

// --- Time tab ----------------------------------------------------------------------------------

void ClockController::setStartTime(const TimeFields& fields)
{
    startTime_ = fields;
    notify();
}

void ClockController::setStopTime(const TimeFields& fields)
{
    stopTime_ = fields;
    notify();
}

void ClockController::setSpeedText(const QString& text)
{
    speedText_ = text;
    notify();
}

void ClockController::applyTime()
{
    const auto start = startTime_.value();
    const auto stop = stopTime_.value();
    const auto m = enteredSpeed(speedText_);
    timeError_ = !start;
    stopError_ = stopEnabled_ && !stop;
    speedError_ = !m;
    if (!start || !m || stopError_) {
        notify();
        return;
    }
    if (stopEnabled_) {
        stopTarget_ = *stop;
        stopTime_ = TimeFields::fromSeconds(*stop);
    }
    restartPlayback(*start, *m);
}

void ClockController::applyStopTime()
{
    const auto stop = stopTime_.value();
    if (!stop) {
        stopError_ = true;
        notify();
        return;
    }
    // One look at the clocks for the whole operation: a second, later instant could fall past a
    // catch-up's end that the step at the first one did not see.
    const Instant now = time_.now();
    const WallDate date = time_.wallNow();
    advancePlayback(now, date);
    stopError_ = false;
    stopTarget_ = *stop;
    stopTime_ = TimeFields::fromSeconds(*stop);
    // Typing a stop time while the check box is off only stores it.
    reportDue(clock_.setStopTarget(
        stopEnabled_ ? std::optional<double>(static_cast<double>(*stop)) : std::nullopt, now, date));
    notify();
}

void ClockController::setStopEnabled(bool on)
{
    if (on) {
        const auto stop = stopTime_.value();
        if (!stop) {
            stopError_ = true; // the box stays off: stopEnabled is not changed
            notify();
            return;
        }
        stopTarget_ = *stop;
        stopTime_ = TimeFields::fromSeconds(*stop);
        stopError_ = false;
    }
    const Instant now = time_.now();
    const WallDate date = time_.wallNow();
    advancePlayback(now, date);
    const auto r = clock_.reading(now, date);
    stopEnabled_ = on;
    reportDue(clock_.setStopTarget(
        on ? std::optional<double>(static_cast<double>(stopTarget_)) : std::nullopt, now, date));
    // Switching the stop off while stopped lets the clock run on from where it stood.
    if (r.isStopped && !on && clock_.anchor) sendEvent(ClockTime::Event::resumed, r.seconds);
    advancePlayback(now, date);
    notify();
}

void ClockController::applySpeed()
{
    const auto m = enteredSpeed(speedText_);
    if (!m) {
        speedError_ = true;
        notify();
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
    notify();
}

void ClockController::setDirection(Direction direction)
{
    const Instant now = time_.now();
    const WallDate date = time_.wallNow();
    advancePlayback(now, date);
    const bool wasLive = clock_.isLive();
    reportDue(clock_.setDirection(direction, now, date));
    if (wasLive && !clock_.isLive()) captureLiveStart(date, now);
    notify();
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
    if (!stopEnabled_) return std::nullopt;
    const auto typed = stopTime_.value();
    if (typed && *typed == stopTarget_) return std::nullopt;
    return QStringLiteral("Active stop time: ") + TimeFields::fromSeconds(stopTarget_).text();
}

QString ClockController::readoutText(const ClockTime::Reading& reading)
{
    return TimeFields::timeText(reading.seconds);
}

QString ClockController::readoutStatus(const ClockTime::Reading& reading)
{
    return reading.isPaused ? QStringLiteral("Paused") : QStringLiteral("Stopped");
}

// --- Sidebar -------------------------------------------------------------------------------------

void ClockController::setSelectedTab(SettingsTab tab)
{
    if (selectedTab_ == tab) return;
    selectedTab_ = tab;
    notify();
}

double ClockController::preferredSidebarWidth() const
{
    return prefs_.real(Pref::settingsSidebarWidth);
}

void ClockController::setPreferredSidebarWidth(double width)
{
    prefs_.setReal(Pref::settingsSidebarWidth, width);
    notify();
}

void ClockController::setSidebarDrag(std::optional<double> origin, std::optional<double> width)
{
    sidebarDragOrigin_ = origin;
    draggedSidebarWidth_ = width;
    notify();
}

} // namespace tarnwick
