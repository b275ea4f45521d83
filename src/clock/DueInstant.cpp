#include "clock/DueInstant.h"

#include "clock/ClockCourse.h"
#include "clock/Crossing.h"

#include <algorithm>

namespace tarnwick {

namespace {

std::optional<Instant> earlier(std::optional<Instant> a, std::optional<Instant> b)
{
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

// The first nanosecond at which a playback clock, at its present speed, has travelled `ahead`
// face seconds beyond where it stood at `at`, as the timed-message sampler measures it; none when
// its stop or its catch-up's end comes first (those are due earlier, and the clock moves
// differently after them, so the step then plans again).
std::optional<Instant> whenTravelled(const ClockTime& clock, Instant at, double ahead)
{
    const double from = clock.distanceTravelled(at);
    const double distance = from + ahead;
    const auto crossing = clock.catchupCrossing();
    if (crossing && distance > crossing->distance) return std::nullopt;
    if (const auto stop = clock.stopDistance(); stop && distance > *stop) return std::nullopt;
    // Rounded to the nearest nanosecond, the instant may fall a hair short of the crossing in
    // floating point; move on until the sampler would count it crossed.
    Instant when = plusSeconds(clock.anchor->instant, distance / clock.speed);
    for (int nudge = 0; nudge < 64 && clock.distanceTravelled(when) - from < ahead - crossingTolerance;
         ++nudge)
        ++when.nanoseconds;
    return when;
}

} // namespace

std::optional<double> nextTimeAhead(std::span<const std::int32_t> sortedTimes, double from,
                                    Direction direction)
{
    if (sortedTimes.empty()) return std::nullopt;
    // Along the walk the first time that is not on the starting point is the nearest.
    double nearest = secondsPerDay; // every time lies under the face: the next crossing is a day away
    walkAhead(sortedTimes, from, direction, [&](std::size_t, double ahead) {
        if (ahead >= secondsPerDay) return true;
        nearest = ahead;
        return false;
    });
    return nearest;
}

std::optional<Instant> nextDueInstant(const ClockTime& clock, Instant at, WallDate date,
                                      std::span<const std::int32_t> sortedTimes)
{
    // Paused or stopped: nothing moves until an operation changes that, and each operation plans afresh.
    if (clock.pausedSeconds || clock.frozenReading) return std::nullopt;

    const ClockCourse course = ClockCourse::of(clock, at, date);
    const std::optional<Instant> due = course.nextEvent;
    if (course.pieces[0].stopped) return due; // the stop is due now: advance() will freeze it
    const double from = course.pieces[0].seconds;
    const Direction direction = clock.anchor ? clock.direction : Direction::forward;
    const auto ahead = nextTimeAhead(sortedTimes, from, direction);
    if (!ahead) return due;

    // Live, the face runs with the clocks; in playback the message waits for the face, unless
    // a stop or a catch-up's end (already in `due`) comes first.
    const std::optional<Instant> timed =
        clock.anchor ? whenTravelled(clock, at, *ahead) : plusSeconds(at, *ahead);
    if (!timed) return due;
    return earlier(due, std::max(*timed, Instant{at.nanoseconds + 1}));
}

} // namespace tarnwick
