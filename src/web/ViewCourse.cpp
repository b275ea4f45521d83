/*
 * Pairs each piece of a clock's course with whether the seconds hand shows, and judges whether two
 * such pairings still describe the same motion. viewCourse leaves the flags of unused pieces
 * false. sameCourse compares the counts, then the readings at one shared instant, then piece by
 * piece; an empty course matches nothing, not even another empty one.
 */
#include "web/ViewCourse.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::web {
namespace {

bool sameMotion(const ClockCourse::Piece& a, const ClockCourse::Piece& b)
{
    // The slack is relative for rates above 1 and absolute below: at a rate of 60 it is 6e-8.
    return a.live == b.live && a.paused == b.paused && a.stopped == b.stopped &&
           std::abs(a.rate - b.rate) <= 1e-9 * std::max(1.0, std::abs(a.rate));
}

} // namespace

ViewCourse viewCourse(const ClockCourse& course, const FaceAppearance& appearance)
{
    ViewCourse view{course, {}};
    for (std::size_t i = 0; i < course.count; ++i)
        view.secondsHand[i] = secondsHandShown(appearance, course.pieces[i].multiplier);
    return view;
}

bool sameCourse(const ViewCourse& sent, const ViewCourse& current, Instant at, double tolerance)
{
    const ClockCourse& a = sent.course;
    const ClockCourse& b = current.course;
    if (a.count != b.count || b.count == 0) return false;
    if (dayDistance(a.secondsAt(at), b.secondsAt(at)) > tolerance) return false;
    for (std::size_t i = 0; i < b.count; ++i) {
        if (!sameMotion(a.pieces[i], b.pieces[i]) || sent.secondsHand[i] != current.secondsHand[i])
            return false;
        // The first piece starts when each course was taken; the later ones where the clock changes.
        if (i > 0) {
            if (std::abs(elapsedSeconds(a.pieces[i].from, b.pieces[i].from)) > tolerance) return false;
            if (dayDistance(a.pieces[i].seconds, b.pieces[i].seconds) > tolerance) return false;
        }
    }
    return true;
}

} // namespace tarnwick::web
