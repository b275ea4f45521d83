#include "timecode/FaceMotion.h"

#include <algorithm>

namespace tarnwick {
namespace {

// The piece that begins at `t`: the reading there, and the rate the face runs at from there
// until the next change. A live face, and one that has met live time at the end of a catch-up,
// follows the wall clock forward whatever direction is set for playback.
FaceMotion::Piece pieceFrom(const ClockTime& clock, Instant t, WallDate date)
{
    const ClockTime::Reading r = clock.reading(t, date);
    FaceMotion::Piece piece;
    piece.from = t.nanoseconds;
    piece.seconds = r.seconds;
    piece.moving = !r.isPaused && !r.isStopped;
    if (!piece.moving) return piece;
    const auto crossing = clock.catchupCrossing();
    const bool followsWall = clock.isLive() || (clock.liveDistance && crossing && t >= crossing->instant);
    const bool forward = followsWall || clock.direction == Direction::forward;
    piece.rate = forward ? r.multiplier : -r.multiplier;
    return piece;
}

} // namespace

FaceMotion FaceMotion::of(const ClockTime& clock, Instant at, WallDate date)
{
    FaceMotion motion;
    motion.pieces[0] = pieceFrom(clock, at, date);
    motion.count = 1;
    if (!motion.pieces[0].moving || clock.isLive()) return motion;

    // Where the motion changes ahead: a catch-up's end (the face runs at 1x, or with the wall
    // clock, from there) and the stop time (it stands from there).
    std::array<Instant, 2> changes{};
    int n = 0;
    if (const auto crossing = clock.catchupCrossing(); crossing && crossing->instant > at)
        changes[std::size_t(n++)] = crossing->instant;
    if (const auto stop = clock.stopPoint(); stop && stop->instant > at)
        changes[std::size_t(n++)] = stop->instant;
    std::sort(changes.begin(), changes.begin() + n);
    for (int i = 0; i < n; ++i) {
        const Instant when = changes[std::size_t(i)];
        const WallDate dateThen = date + std::chrono::nanoseconds(when.nanoseconds - at.nanoseconds);
        const Piece piece = pieceFrom(clock, when, dateThen);
        motion.pieces[std::size_t(motion.count++)] = piece;
        if (!piece.moving) break; // nothing changes a stopped face but an operation
    }
    return motion;
}

FaceMotion FaceMotion::still()
{
    FaceMotion motion;
    motion.count = 1;
    return motion;
}

const FaceMotion::Piece& FaceMotion::pieceAt(Instant t) const
{
    int i = 0;
    while (i + 1 < count && pieces[std::size_t(i + 1)].from <= t.nanoseconds)
        ++i;
    return pieces[std::size_t(i)];
}

std::optional<double> FaceMotion::secondsAt(Instant t) const
{
    const Piece& piece = pieceAt(t);
    if (!piece.moving) return std::nullopt;
    const double elapsed = elapsedSeconds(Instant{piece.from}, t);
    return ClockTime::wrapToDay(piece.seconds + piece.rate * elapsed);
}

} // namespace tarnwick
