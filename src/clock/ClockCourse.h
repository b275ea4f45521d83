#pragma once
// How the face moves from an instant on, as far as the clock can tell in advance: a few straight
// pieces, each starting at an instant with the reading the clock shows then and the rate it runs
// at (face seconds per real second, negative in reverse, 0 while it stands), the next piece
// starting where the clock changes by itself (the end of a catch-up, its stop time); and when its
// next event falls due. Every value is the clock's own reading at that instant, so whoever follows
// the pieces shows what the face shows and never a time past the stop.
//
// One course serves everyone who must know the face's time at instants the main loop will not see:
// the engine's planner (when to wake for the next event), the timecode (the face time of each
// sample as it will be heard, on the audio thread) and the web page (which animates by itself). A
// plain value of fixed size, copied whole.
#include "clock/ClockTime.h"

#include <array>
#include <cstddef>
#include <optional>

namespace tarnwick {

struct ClockCourse {
    struct Piece {
        Instant from;
        double seconds = 0;    // the reading at `from`
        double rate = 0;       // face seconds per real second; negative in reverse, 0 while standing
        double multiplier = 1; // the reading's multiplier
        bool live = false;     // follows the wall clock (live, or a catch-up to live that has met it)
        bool paused = false;
        bool stopped = false;

        bool moving() const { return !paused && !stopped; }
        friend bool operator==(const Piece&, const Piece&) = default;
    };

    // A moving clock has at most three pieces: a catch-up, the run after it, the stop.
    static constexpr std::size_t maxPieces = 3;
    std::array<Piece, maxPieces> pieces{};
    std::size_t count = 0;
    // When the clock's own next event falls due: the end of its catch-up or its stop time. It may
    // lie at or before the instant the course was taken, when the engine has not yet handled it
    // (it is due now). None while the clock stands (paused, stopped) or when nothing lies ahead.
    std::optional<Instant> nextEvent;

    friend bool operator==(const ClockCourse&, const ClockCourse&) = default;

    // The course of `clock` from `at` (with the wall date read at that instant) on. A live face runs
    // at 1x from the wall time; a later change of the wall clock (a zone, a set clock) comes with
    // the next course taken.
    static ClockCourse of(const ClockTime& clock, Instant at, WallDate date);
    // A face that stands at midnight for ever (nothing to follow yet).
    static ClockCourse still();

    // The last piece starting at or before `t`; the first for an earlier instant.
    const Piece& pieceAt(Instant t) const;
    // The reading the course gives at `t`, folded into the day.
    double secondsAt(Instant t) const;
};

} // namespace tarnwick
