/*
 * Works out what the face shows from an anchor (a reading and its instant) and the distance
 * travelled since. A reading finds the catch-up's crossing first, then the stop distance, which
 * may build on it, then the distance covered, capped at the stop. reading() changes nothing, while
 * advance() turns a crossing or stop that has fallen due into new state and reports it.
 */
#include "clock/ClockTime.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarnwick {

namespace {
double elapsedOrZero(Instant from, Instant to)
{
    // An instant before the anchor counts as no time passed, so the face never runs backwards from
    // it.
    const double e = elapsedSeconds(from, to);
    return e < 0 ? 0 : e;
}
} // namespace

double ClockTime::distanceAhead(double to, double from) const
{
    // Forward from 23:00 to 01:00 is 3600 - 82800, folded to 7200 s; in reverse the same pair lies
    // 79200 s apart.
    return direction == Direction::forward ? wrapToDay(to - from) : wrapToDay(from - to);
}

double ClockTime::wallSeconds(WallDate at, const Calendar& calendar)
{
    const TimeOfDay t = calendar.timeOfDay(at);
    const long whole = static_cast<long>(t.hour) * 3600 + static_cast<long>(t.minute) * 60 + t.second;
    return static_cast<double>(whole) + static_cast<double>(t.nanosecond) / 1e9;
}

std::optional<ClockTime::Crossing> ClockTime::catchupCrossing() const
{
    if (!anchor || !catchupTarget) return std::nullopt;
    // Live time moves on while the face chases it, so that distance is worked out beforehand. A
    // fixed target is measured from the anchor: from 100 s to 160 s at 4x, the crossing falls 60 /
    // 4 = 15 s after it.
    const double distance = liveDistance ? *liveDistance : distanceAhead(*catchupTarget, anchor->seconds);
    return Crossing{plusSeconds(anchor->instant, distance / speed), distance};
}

std::optional<double> ClockTime::stopDistance() const
{
    return stopDistance(catchupCrossing());
}

std::optional<double> ClockTime::stopDistance(const std::optional<Crossing>& crossing) const
{
    if (liveDistance || !anchor || !stopTarget) return std::nullopt;
    // A transition measures its stop from the playback start time it is heading for.
    if (transitioningToPlayback && catchupTarget && crossing)
        return crossing->distance + distanceAhead(*stopTarget, *catchupTarget);
    const double d = distanceAhead(*stopTarget, anchor->seconds);
    // A face that has just left its stop time stands on it, at distance 0; it must go a whole day
    // round before stopping there again.
    if (d == 0 && skipInitialStop) return secondsPerDay;
    return d;
}

double ClockTime::distanceTravelled(Instant sinceAnchorAt) const
{
    const auto crossing = catchupCrossing();
    return distanceTravelled(sinceAnchorAt, crossing, stopDistance(crossing));
}

double ClockTime::distanceTravelled(Instant t, const std::optional<Crossing>& crossing,
                                    std::optional<double> stop) const
{
    if (!anchor) return 0;
    double d = 0;
    if (crossing && t >= crossing->instant) {
        // Past a target's crossing the clock runs at 1x; past live's it follows the wall clock.
        d = crossing->distance;
        if (!liveDistance) d += elapsedOrZero(crossing->instant, t);
    } else {
        d = elapsedOrZero(anchor->instant, t) * speed;
    }
    const double s = stop ? *stop : std::numeric_limits<double>::infinity();
    return d > s ? s : d;
}

std::optional<ClockTime::StopPoint> ClockTime::stopPoint() const
{
    if (pausedSeconds || frozenReading) return std::nullopt;
    const auto crossing = catchupCrossing();
    return stopPoint(crossing, stopDistance(crossing));
}

std::optional<ClockTime::StopPoint> ClockTime::stopPoint(const std::optional<Crossing>& crossing,
                                                         std::optional<double> stop) const
{
    // A stop distance exists only with an anchor, which the last line relies on. With a crossing
    // 60 s ahead at 4x, a stop 90 s ahead is due after 15 + 30 = 45 s, at 1x; one 40 s ahead is
    // due after 10 s, at 4x.
    if (!stopTarget || !stop) return std::nullopt;
    // Beyond the crossing of a catch-up to a target the clock runs at 1x.
    if (crossing && (transitioningToPlayback || *stop > crossing->distance))
        return StopPoint{plusSeconds(crossing->instant, *stop - crossing->distance), 1.0};
    return StopPoint{plusSeconds(anchor->instant, *stop / speed), speed};
}

ClockTime::Reading ClockTime::reading(Instant at, WallDate date) const
{
    if (pausedSeconds) return {*pausedSeconds, false, true, speed};
    if (frozenReading) return *frozenReading;
    if (!anchor) return {wallSeconds(date), false, false, 1.0};

    const auto crossing = catchupCrossing();
    const auto stop = stopDistance(crossing);
    const double d = distanceTravelled(at, crossing, stop);

    // Once live time is met the face shows the wall clock itself, even before advance() drops the
    // anchor.
    if (liveDistance && crossing && at >= crossing->instant) return {wallSeconds(date), false, false, 1.0};

    // The stop shows from the exact instant it is due, before advance() freezes it.
    if (const auto point = stopPoint(crossing, stop); point && at >= point->instant)
        return {*stopTarget, true, false, point->rate};

    const bool forward = direction == Direction::forward;
    if (crossing && catchupTarget && at >= crossing->instant) {
        const double e = elapsedOrZero(crossing->instant, at);
        return {wrapToDay(forward ? *catchupTarget + e : *catchupTarget - e), false, false, 1.0};
    }
    return {wrapToDay(forward ? anchor->seconds + d : anchor->seconds - d), false, false, speed};
}

ClockTime::Events ClockTime::advance(Instant to, WallDate date)
{
    Events events; // no allocation until an event is appended
    if (!anchor || pausedSeconds || frozenReading) return events;

    bool settled = true;
    if (catchupTarget) {
        const auto crossing = catchupCrossing();
        const auto stop = stopDistance(crossing);
        if (to < crossing->instant) {
            settled = false;
        } else if (!transitioningToPlayback && stop && *stop <= crossing->distance) {
            // A stop exactly on the target also counts as first, so the face freezes there.
            settled = false; // the stop comes first
        } else if (liveDistance) {
            // Met live time: back to live mode; the armed stop time is kept for later.
            enterLive();
            events.reserve(1);
            events.emplace_back(Event::catchupCompleted, wallSeconds(date));
            return events;
        } else {
            // Anchored at the crossing, not at this tick: a late tick must not lose the time
            // run at 1x since (advanceMakesTheAutomaticTransitions, "ticked late").
            const double target = *catchupTarget;
            transitioningToPlayback = false;
            anchor = Anchor{target, crossing->instant};
            // Left set, this would let a stop time equal to the new anchor pass for a whole day.
            skipInitialStop = false;
            catchupTarget.reset();
            speed = 1.0;
            events.reserve(2);
            events.emplace_back(Event::catchupCompleted, target);
        }
    }

    // Read after the crossing is settled, so one late call can report the catch-up's end and then
    // the stop.
    const Reading r = reading(to, date);
    if (r.isStopped) {
        // From here on advance() returns at its first check, so the stop is reported once.
        frozenReading = Reading{r.seconds, true, r.isPaused, r.multiplier};
        if (!settled) {
            // The stop cut the catch-up short, so its target is given up; the frozen reading keeps
            // the multiplier it stopped with.
            catchupTarget.reset();
            speed = 1.0;
        }
        events.reserve(2);
        events.emplace_back(Event::stopTimeReached, r.seconds);
    }
    return events;
}

void ClockTime::reset()
{
    // The anchor, speed, direction and stop time are left alone; callers set those they mean to
    // change.
    catchupTarget.reset();
    liveDistance.reset();
    frozenReading.reset();
    pausedSeconds.reset();
    transitioningToPlayback = false;
    skipInitialStop = false;
}

} // namespace tarnwick
