// Timecode out: the face's time as LTC on a PipeWire audio source. The output gets the clock's
// course at once whenever the clock changes (every operation ends in notify()) and a few times a
// second besides, so that a live face follows the wall clock (a set clock, a change of zone) and
// a failure shows within a pass. The samples themselves are made on PipeWire's data thread from
// the course handed over here (see LtcSource).
#include "controller/ClockController.h"

#include "clock/TimeSource.h"
#include "timecode/TimecodeOutput.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

void ClockController::initTimecode()
{
    timecode_ = std::make_unique<TimecodeOutput>(time_);
    connect(&timecodeTimer_, &QTimer::timeout, this, &ClockController::publishTimecode);
}

void ClockController::startTimecode()
{
    timecodeTimer_.start(timecodePassMs);
    publishTimecode();
}

void ClockController::stopTimecode()
{
    timecodeTimer_.stop();
    timecode_->stop();
}

void ClockController::timecodeFollowsClock()
{
    if (timecodeTimer_.isActive() && clock_ != timecodeClock_) publishTimecode();
}

void ClockController::publishTimecode()
{
    if (!viewActive_) return;
    std::optional<TimecodeOutput::Request> request;
    if (timecodeEnabled()) request = TimecodeOutput::Request{timecodeRate(), timecodeLevel()};
    timecodeClock_ = clock_;
    timecode_->pass(request, ClockCourse::of(clock_, time_.now(), time_.wallNow()));
    const QString status = timecodeStatus();
    if (status != timecodeStatus_) {
        timecodeStatus_ = status;
        emit timecodeStatusChanged(status);
        notify();
    }
}

bool ClockController::timecodeEnabled() const
{
    return prefs_.boolean(Pref::timecodeEnabled);
}

TimecodeRate ClockController::timecodeRate() const
{
    return prefs_.enumeration<TimecodeRate>(Pref::timecodeRate);
}

double ClockController::timecodeLevel() const
{
    const double stored = prefs_.real(Pref::timecodeLevel);
    // Stored by hand or by another version outside the range: the nearest level offered.
    if (!std::isfinite(stored)) return Preferences::defaultValue(Pref::timecodeLevel).toDouble();
    return timecodeLevelRange.clamp(stored);
}

void ClockController::setTimecodeEnabled(bool on)
{
    if (on == timecodeEnabled()) return;
    prefs_.setBoolean(Pref::timecodeEnabled, on);
    publishTimecode();
    notify();
}

void ClockController::setTimecodeRate(TimecodeRate rate)
{
    if (rate == timecodeRate() && prefs_.text(Pref::timecodeRate) == QString::fromUtf8(rawText(rate).data()))
        return;
    prefs_.setEnumeration(Pref::timecodeRate, rate);
    publishTimecode();
    notify();
}

void ClockController::setTimecodeLevel(double dBFS)
{
    if (!std::isfinite(dBFS)) return;
    const double level = timecodeLevelRange.clamp(dBFS);
    if (level == prefs_.real(Pref::timecodeLevel)) return;
    prefs_.setReal(Pref::timecodeLevel, level);
    publishTimecode();
    notify();
}

QString ClockController::timecodeStatus() const
{
    std::optional<TimecodeOutput::Request> request;
    if (timecodeEnabled()) request = TimecodeOutput::Request{timecodeRate(), timecodeLevel()};
    return QString::fromStdString(timecode_->status(request));
}

} // namespace tarnwick
