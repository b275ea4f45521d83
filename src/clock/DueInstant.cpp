#include "clock/DueInstant.h"

#include <algorithm>

namespace tarnwick {

namespace {

// The same tolerance as the timed-message crossing rule: a time within this distance of the end
// of an interval belongs to that interval, and one this close ahead of its start to the day after.
constexpr double crossingTolerance = 1e-8;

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
    const std::size_t n = sortedTimes.size();
    if (n == 0) return std::nullopt;
    const bool forward = direction == Direction::forward;
    // The first time strictly ahead in the direction of travel, then round the day from there.
    std::size_t first = 0;
    if (forward) {
        first =
            std::size_t(std::upper_bound(sortedTimes.begin(), sortedTimes.end(), from) - sortedTimes.begin());
        if (first == n) first = 0;
    } else {
        const auto below = std::lower_bound(sortedTimes.begin(), sortedTimes.end(), from);
        first = below == sortedTimes.begin() ? n - 1 : std::size_t(below - sortedTimes.begin()) - 1;
    }
    // Distances grow along this walk, except that a time a hair's breadth ahead (or the one
    // under the face) counts as a day away; the first that does not is the nearest.
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = forward ? (first + k) % n : (first + n - k) % n;
        const double at = double(sortedTimes[i]);
        const double ahead = ClockTime::wrapToDay(forward ? at - from : from - at);
        if (ahead >= crossingTolerance) return ahead;
    }
    return secondsPerDay; // every time lies under the face: the next crossing is a day away
}

std::optional<Instant> nextDueInstant(const ClockTime& clock, Instant at, WallDate date,
                                      std::span<const std::int32_t> sortedTimes)
{
    // Paused or stopped: nothing moves until an operation changes that, and each operation plans afresh.
    if (clock.pausedSeconds || clock.frozenReading) return std::nullopt;

    std::optional<Instant> due;
    if (clock.anchor) {
        if (const auto crossing = clock.catchupCrossing()) due = crossing->instant;
        if (const auto stop = clock.stopPoint()) due = earlier(due, stop->instant);
    }

    const ClockTime::Reading r = clock.reading(at, date);
    if (r.isStopped) return due; // the stop is due now: advance() will freeze it
    const Direction direction = clock.anchor ? clock.direction : Direction::forward;
    const auto ahead = nextTimeAhead(sortedTimes, r.seconds, direction);
    if (!ahead) return due;

    // Live, the face runs with the clocks; in playback the message waits for the face, unless
    // a stop or a catch-up's end (already in `due`) comes first.
    const std::optional<Instant> timed =
        clock.anchor ? whenTravelled(clock, at, *ahead) : plusSeconds(at, *ahead);
    if (!timed) return due;
    return earlier(due, std::max(*timed, Instant{at.nanoseconds + 1}));
}

} // namespace tarnwick
