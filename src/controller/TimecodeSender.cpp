/*
 * Hands the clock's course to the timecode output on a regular timer and as soon as the clock
 * changes. The timer, the clock's change signal and the setters all lead to publish(), which
 * passes on the current settings and reports a changed status. The copy in handedOver_ keeps a
 * change notice that leaves the clock alone from causing another pass.
 */
#include "controller/TimecodeSender.h"

#include "clock/ClockCourse.h"
#include "clock/TimeSource.h"
#include "controller/ClockController.h"
#include "timecode/TimecodeOutput.h"

#include <cmath>

namespace tarnwick {

TimecodeSender::TimecodeSender(ClockController& hub, PreferencesStore& store, QObject* parent)
    : QObject(parent), hub_(hub), prefs_(store), output_(std::make_unique<TimecodeOutput>(hub.timeSource()))
{
    connect(&timer_, &QTimer::timeout, this, &TimecodeSender::publish);
    connect(&hub_, &ClockController::viewStarted, this, &TimecodeSender::start);
    connect(&hub_, &ClockController::viewStopped, this, &TimecodeSender::stop);
    // Every operation ends in a change: the output gets the new course at once.
    connect(&hub_, &ClockController::changed, this, &TimecodeSender::followClock);
}

TimecodeSender::~TimecodeSender()
{
    stop();
}

void TimecodeSender::start()
{
    // The running timer is also how followClock() knows that sending has started, so changes
    // before this are ignored.
    timer_.start(passMs);
    publish();
}

void TimecodeSender::stop()
{
    timer_.stop();
    output_->stop();
}

void TimecodeSender::followClock()
{
    if (timer_.isActive() && hub_.clock() != handedOver_) publish();
}

void TimecodeSender::publish()
{
    if (!hub_.isViewActive()) return;
    // While timecode is off the request stays empty but is still passed, so the output learns that
    // it is off.
    std::optional<TimecodeOutput::Request> request;
    if (enabled()) request = TimecodeOutput::Request{rate(), level()};
    // Set before the notice below, so a change signal coming back from it finds the clock already
    // handed over and does not publish again.
    handedOver_ = hub_.clock();
    const TimeSource& time = hub_.timeSource();
    output_->pass(request, ClockCourse::of(handedOver_, time.now(), time.wallNow()));
    const QString now = status();
    if (now != status_) {
        // Stored before the signal, so a pass started by a listener does not report the same
        // status twice.
        status_ = now;
        emit statusChanged(now);
        hub_.noteChange();
    }
}

bool TimecodeSender::enabled() const
{
    return prefs_.get(prefs::timecodeEnabled);
}

TimecodeRate TimecodeSender::rate() const
{
    return prefs_.get(prefs::timecodeRate);
}

double TimecodeSender::level() const
{
    const double stored = prefs_.get(prefs::timecodeLevel);
    if (!std::isfinite(stored)) return prefs::timecodeLevel.fallback;
    return timecodeLevelRange.clamp(stored);
}

void TimecodeSender::setEnabled(bool on)
{
    if (!prefs_.change(prefs::timecodeEnabled, on)) return;
    // Published first, so listeners told of the change find the output and status up to date.
    publish();
    hub_.noteChange();
}

void TimecodeSender::setRate(TimecodeRate rate)
{
    // A stored text that is no rate reads as the default; choosing the default then writes it.
    const auto text = [](TimecodeRate r) {
        return QString::fromUtf8(rawText(r).data(), qsizetype(rawText(r).size()));
    };
    // With nothing stored, the default counts as the current text, and choosing it writes nothing.
    if (prefs_.store().readText(prefs::timecodeRate.key()).value_or(text(prefs::timecodeRate.fallback)) ==
        text(rate))
        return;
    prefs_.set(prefs::timecodeRate, rate);
    publish();
    hub_.noteChange();
}

void TimecodeSender::setLevel(double dBFS)
{
    if (!std::isfinite(dBFS)) return;
    const double level = timecodeLevelRange.clamp(dBFS);
    // Compared with the raw stored value, not level(): a stored 5 reads as 0, yet choosing 0 still
    // differs from 5 and replaces it.
    if (level == prefs_.get(prefs::timecodeLevel)) return;
    prefs_.set(prefs::timecodeLevel, level);
    publish();
    hub_.noteChange();
}

QString TimecodeSender::status() const
{
    std::optional<TimecodeOutput::Request> request;
    if (enabled()) request = TimecodeOutput::Request{rate(), level()};
    return QString::fromStdString(output_->status(request));
}

} // namespace tarnwick
