#include "clock/ClockCourse.h"

#include <algorithm>
#include <chrono>

namespace tarnwick {
namespace {

// The piece that begins at `t`: the reading there, and the rate the face runs at from there until
// the next change. A live face, and one that has met live time at the end of a catch-up, follows the
// wall clock forward whatever direction is set for playback.
ClockCourse::Piece pieceFrom(const ClockTime& clock, Instant t, WallDate date)
{
    const ClockTime::Reading r = clock.reading(t, date);
    ClockCourse::Piece piece;
    piece.from = t;
    piece.seconds = r.seconds;
    piece.multiplier = r.multiplier;
    piece.paused = r.isPaused;
    piece.stopped = r.isStopped;
    const auto crossing = clock.catchupCrossing();
    piece.live = clock.isLive() || (clock.liveDistance && crossing && t >= crossing->instant);
    if (piece.moving()) {
        const bool forward = piece.live || clock.direction == Direction::forward;
        piece.rate = forward ? r.multiplier : -r.multiplier;
    }
    return piece;
}

} // namespace

ClockCourse ClockCourse::of(const ClockTime& clock, Instant at, WallDate date)
{
    ClockCourse course;
    course.pieces[0] = pieceFrom(clock, at, date);
    course.count = 1;
    // Paused or stopped: nothing changes until an operation does, and each operation takes a new course.
    if (clock.pausedSeconds || clock.frozenReading) return course;

    const auto crossing = clock.catchupCrossing();
    const auto stop = clock.stopPoint();
    if (crossing) course.nextEvent = crossing->instant;
    if (stop)
        course.nextEvent = course.nextEvent ? std::min(*course.nextEvent, stop->instant) : stop->instant;
    if (!course.pieces[0].moving() || clock.isLive()) return course;

    // Where the motion changes ahead: a catch-up's end (the face runs at 1x, or with the wall clock,
    // from there) and the stop time (it stands from there).
    std::array<Instant, 2> changes{};
    std::size_t n = 0;
    if (crossing && crossing->instant > at) changes[n++] = crossing->instant;
    if (stop && stop->instant > at) changes[n++] = stop->instant;
    std::sort(changes.begin(), changes.begin() + std::ptrdiff_t(n));
    for (std::size_t i = 0; i < n; ++i) {
        const Instant when = changes[i];
        const WallDate dateThen = date + std::chrono::nanoseconds(when.nanoseconds - at.nanoseconds);
        const Piece piece = pieceFrom(clock, when, dateThen);
        course.pieces[course.count++] = piece;
        if (!piece.moving()) break; // nothing moves a stopped face but an operation
    }
    return course;
}

ClockCourse ClockCourse::still()
{
    ClockCourse course;
    course.pieces[0].stopped = true;
    course.count = 1;
    return course;
}

const ClockCourse::Piece& ClockCourse::pieceAt(Instant t) const
{
    std::size_t i = 0;
    while (i + 1 < count && pieces[i + 1].from <= t)
        ++i;
    return pieces[i];
}

double ClockCourse::secondsAt(Instant t) const
{
    const Piece& piece = pieceAt(t);
    if (piece.rate == 0) return piece.seconds;
    return wrapToDay(piece.seconds + piece.rate * elapsedSeconds(piece.from, t));
}

} // namespace tarnwick
