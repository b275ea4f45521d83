#pragma once
// The clock's course from now on, as a browser needs it to animate the face by itself: a few
// straight pieces, each starting at an instant with the reading the clock shows then and the rate
// at which it moves, the next piece starting where the clock next changes by itself (its stop
// time, the end of a catch-up). Every value is the clock's own reading at that instant, so a page
// that follows the pieces shows what the face shows and never a time past the stop.
#include "clock/ClockTime.h"
#include "face/FaceAppearance.h"

#include <array>
#include <cstddef>

namespace tarnwick::web {

struct CoursePiece {
    Instant from;
    double seconds = 0;    // the reading at `from`
    double rate = 0;       // face seconds per real second, negative in reverse, 0 while standing
    double multiplier = 1; // the reading's multiplier
    bool live = false;
    bool paused = false;
    bool stopped = false;
    bool secondsHand = true; // the high-speed rule applied to this piece's multiplier
    friend bool operator==(const CoursePiece&, const CoursePiece&) = default;
};

struct ClockCourse {
    // A moving clock has at most three pieces: a catch-up, the run after it, the stop.
    static constexpr std::size_t maxPieces = 3;
    std::array<CoursePiece, maxPieces> pieces{};
    std::size_t count = 0;

    // The reading the course gives at `at` (seconds of day): the last piece starting at or before
    // `at`, the first piece for an earlier instant.
    double secondsAt(Instant at) const;
    const CoursePiece& pieceAt(Instant at) const;
};

// The course of `clock` from `now` (with the wall date `date` read at the same moment).
ClockCourse clockCourse(const ClockTime& clock, Instant now, WallDate date, const FaceAppearance& appearance);

// Whether a page following `sent` still shows what `current` says: the same kind of motion in
// every piece, and readings within `tolerance` seconds at `at` and at each piece's start.
// A live clock whose wall time was set or slewed drifts away from the course sent; this is how
// that is noticed.
bool sameCourse(const ClockCourse& sent, const ClockCourse& current, Instant at, double tolerance);

} // namespace tarnwick::web
