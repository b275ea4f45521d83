#pragma once
// The clock's course as the page follows it: the clock's own course (clock/ClockCourse.h), with
// whether the seconds hand shows on each piece (the high-speed rule applied to its multiplier).
#include "clock/ClockCourse.h"
#include "face/FaceAppearance.h"

#include <array>

namespace tarnwick::web {

struct ViewCourse {
    ClockCourse course;
    std::array<bool, ClockCourse::maxPieces> secondsHand{};
    friend bool operator==(const ViewCourse&, const ViewCourse&) = default;
};

ViewCourse viewCourse(const ClockCourse& course, const FaceAppearance& appearance);

// Whether a page following `sent` still shows what `current` says: the same kind of motion in
// every piece, and readings within `tolerance` seconds at `at` and at each piece's start.
// A live clock whose wall time was set or slewed drifts away from the course sent; this is how
// that is noticed.
bool sameCourse(const ViewCourse& sent, const ViewCourse& current, Instant at, double tolerance);

} // namespace tarnwick::web
