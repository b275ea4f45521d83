// The requested changes of a ClockTime: pause and resume, stop time, speed, direction, and the
// entries into each state. Every change of motion re-anchors at the current reading first, so
// the displayed time never jumps when only the motion changes.
#include "clock/ClockTime.h"

namespace tarnwick {

namespace {
ClockTime::Reading stoppedAt(const ClockTime::Reading& r, double multiplier)
{
    return ClockTime::Reading{r.seconds, true, r.isPaused, multiplier};
}
} // namespace

ClockTime::Events ClockTime::togglePlayback(Instant at, WallDate date)
{
    Events events = advance(at, date);
    if (!anchor) return events; // live time cannot be paused
    const Reading r = reading(at, date);
    if (!r.isStopped && !r.isPaused) {
        pausedSeconds = r.seconds; // a pending catch-up stays pending
        return events;
    }
    if (liveDistance) {
        // The wall clock moved on during the pause: meet it afresh from here.
        reset();
        reanchor(r, at);
        updateLiveTarget(r.seconds, date);
        return events;
    }
    frozenReading.reset();
    pausedSeconds.reset();
    reanchor(r, at);
    // Leaving a stop: the stop time under our feet must not stop us again at once.
    if (r.isStopped) skipInitialStop = true;
    return events;
}

ClockTime::Events ClockTime::setStopTarget(std::optional<double> target, Instant instant, WallDate date)
{
    // A catch-up that has already arrived must end before the clock is re-anchored: otherwise
    // it would set off again from beyond its target and run round the clock
    // (transportOperationsCompleteWhatIsDueFirst).
    Events events = advance(instant, date);
    if (target == stopTarget) return events;
    if (!anchor || liveDistance) {
        stopTarget = target; // armed for when playback runs
        return events;
    }
    const Reading r = reading(instant, date);
    reanchor(r, instant);
    if (r.isStopped && target)
        frozenReading = stoppedAt(r, r.multiplier);
    else
        frozenReading.reset();
    skipInitialStop = false;
    stopTarget = target;
    return events;
}

ClockTime::Events ClockTime::setSpeed(double multiplier, Instant instant, WallDate date)
{
    Events events = advance(instant, date);
    if (!speedRange.contains(multiplier)) return events;
    if (multiplier == speed && !catchupTarget && (!frozenReading || frozenReading->multiplier == multiplier))
        return events;
    const Reading r = reading(instant, date);
    reanchor(r, instant);
    if (r.isStopped)
        frozenReading = stoppedAt(r, multiplier);
    else
        frozenReading.reset();
    catchupTarget.reset();
    liveDistance.reset();
    transitioningToPlayback = false;
    speed = multiplier;
    return events;
}

ClockTime::Events ClockTime::setDirection(Direction newDirection, Instant instant, WallDate date)
{
    Events events = advance(instant, date);
    if (newDirection == direction) return events;
    const Reading r = reading(instant, date);
    reanchor(r, instant);
    if (r.isStopped)
        frozenReading = stoppedAt(r, r.multiplier);
    else
        frozenReading.reset();
    direction = newDirection;
    if (liveDistance) updateLiveTarget(anchor->seconds, date);
    return events;
}

void ClockTime::updateLiveTarget(double from, WallDate date)
{
    const double w = wallSeconds(date);
    const double s = sign(direction);
    const double gap = wrapToDay((w - from) * s);
    const double closingRate = speed - s;
    // A forward clock at exactly 1x never closes the gap; rather than divide by zero we let it
    // meet live time at once, as a slower forward clock would (its meeting lies in the past;
    // updateLiveTargetMeetsTheWallClock).
    const double t = closingRate == 0 ? 0 : gap / closingRate;
    liveDistance = speed * t;
    catchupTarget = wrapToDay(w + t);
}

void ClockTime::enterLive()
{
    reset();
    anchor.reset();
    speed = 1.0;
    direction = Direction::forward;
}

void ClockTime::enterPlaybackFromLive(double seconds, Instant instant)
{
    reset();
    anchor = Anchor{seconds, instant};
}

void ClockTime::restartAt(double startSeconds, Instant instant, double multiplier, std::optional<double> stop)
{
    speed = multiplier;
    stopTarget = stop;
    reset();
    anchor = Anchor{startSeconds, instant};
}

void ClockTime::catchUpToLive(double multiplier, double fromSeconds, Instant instant, WallDate date)
{
    speed = multiplier;
    reset();
    anchor = Anchor{fromSeconds, instant};
    updateLiveTarget(fromSeconds, date);
}

void ClockTime::transitionToPlayback(double multiplier, double fromSeconds, Instant instant, double target)
{
    speed = multiplier;
    liveDistance.reset();
    frozenReading.reset();
    pausedSeconds.reset();
    skipInitialStop = false;
    anchor = Anchor{fromSeconds, instant};
    catchupTarget = target;
    transitioningToPlayback = true;
}

void ClockTime::catchUpToTarget(double multiplier, const Reading& from, Instant instant, double target)
{
    speed = multiplier;
    liveDistance.reset();
    frozenReading.reset();
    pausedSeconds.reset();
    transitioningToPlayback = false;
    anchor = Anchor{from.seconds, instant};
    // Setting off from a stop towards somewhere else: don't stop again where we stand.
    skipInitialStop = from.isStopped && from.seconds != target;
    catchupTarget = target;
}

ClockTime ClockTime::fromSettings(double multiplier, Direction direction, std::optional<double> stop,
                                  std::optional<double> playbackStart, Instant instant, WallDate date,
                                  Instant startInstant)
{
    ClockTime clock;
    clock.speed = multiplier;
    clock.direction = direction;
    clock.setStopTarget(stop, instant, date);
    if (playbackStart) {
        clock.reset();
        clock.anchor = Anchor{*playbackStart, startInstant};
    }
    return clock;
}

} // namespace tarnwick
