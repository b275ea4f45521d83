#include "web/ClockCourse.h"

#include "clock/DueInstant.h"

#include <chrono>
#include <cmath>

namespace tarnwick::web {
namespace {

WallDate dateAt(WallDate date, Instant now, Instant at)
{
    return date + std::chrono::nanoseconds(at.nanoseconds - now.nanoseconds);
}

// The shorter way round the day between two readings.
double apart(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), secondsPerDay);
    return std::min(d, secondsPerDay - d);
}

bool sameMotion(const CoursePiece& a, const CoursePiece& b)
{
    return a.live == b.live && a.paused == b.paused && a.stopped == b.stopped &&
           a.secondsHand == b.secondsHand &&
           std::abs(a.rate - b.rate) <= 1e-9 * std::max(1.0, std::abs(a.rate));
}

} // namespace

const CoursePiece& ClockCourse::pieceAt(Instant at) const
{
    std::size_t i = 0;
    while (i + 1 < count && pieces[i + 1].from <= at)
        ++i;
    return pieces[i];
}

double ClockCourse::secondsAt(Instant at) const
{
    if (count == 0) return 0;
    const CoursePiece& p = pieceAt(at);
    if (p.rate == 0) return p.seconds;
    return ClockTime::wrapToDay(p.seconds + p.rate * elapsedSeconds(p.from, at));
}

ClockCourse clockCourse(const ClockTime& clock, Instant now, WallDate date, const FaceAppearance& appearance)
{
    ClockCourse course;
    ClockTime c = clock;
    Instant at = now;
    for (;;) {
        const WallDate when = dateAt(date, now, at);
        // What falls due by this instant happens first, as the engine's next step would do it:
        // after a catch-up to live the clock is live, after a catch-up to a target it runs at 1x,
        // after its stop it stands.
        c.advance(at, when);
        const ClockTime::Reading r = c.reading(at, when);
        CoursePiece& piece = course.pieces[course.count++];
        piece.from = at;
        piece.seconds = r.seconds;
        piece.multiplier = r.multiplier;
        piece.live = c.isLive();
        piece.paused = r.isPaused;
        piece.stopped = r.isStopped;
        piece.secondsHand = secondsHandShown(appearance, r.multiplier);
        if (r.isPaused || r.isStopped)
            piece.rate = 0;
        else if (piece.live)
            piece.rate = 1;
        else
            piece.rate = r.multiplier * (c.direction == Direction::forward ? 1 : -1);

        if (course.count == ClockCourse::maxPieces) break;
        const auto due = nextDueInstant(c, at, when, {});
        if (!due || *due <= at) break;
        at = *due;
    }
    return course;
}

bool sameCourse(const ClockCourse& sent, const ClockCourse& current, Instant at, double tolerance)
{
    if (sent.count != current.count || current.count == 0) return false;
    if (apart(sent.secondsAt(at), current.secondsAt(at)) > tolerance) return false;
    for (std::size_t i = 0; i < current.count; ++i) {
        const CoursePiece& a = sent.pieces[i];
        const CoursePiece& b = current.pieces[i];
        if (!sameMotion(a, b)) return false;
        // The first piece starts when each course was made; the later ones where the clock changes.
        if (i > 0) {
            if (std::abs(elapsedSeconds(a.from, b.from)) > tolerance) return false;
            if (apart(a.seconds, b.seconds) > tolerance) return false;
        }
    }
    return true;
}

} // namespace tarnwick::web
