#pragma once
// How the face's time moves from an instant on, as far as the clock can tell in advance: it runs
// at a rate (face seconds per real second, negative in reverse) or stands still (paused or
// stopped), and it changes at known instants (the end of a catch-up, the stop time). Built on the
// main thread from the clock with the clock's own reading rules; read on the audio thread, which
// needs the face time at instants the main thread cannot know (when each sample will be heard)
// and may do nothing there but arithmetic. A plain value of fixed size, copied whole.
#include "clock/ClockTime.h"

#include <array>
#include <cstdint>
#include <optional>

namespace tarnwick {

struct FaceMotion {
    struct Piece {
        std::int64_t from = 0; // the instant (nanoseconds) this piece begins
        double seconds = 0;    // the face time then
        double rate = 0;       // face seconds per real second; 0 while the face stands
        bool moving = false;   // false while paused or stopped
    };

    // The pieces in order of their instants; the first holds from the instant the motion was
    // taken (and is also used for instants just before it), the last for ever after.
    std::array<Piece, 3> pieces{};
    int count = 0;

    // The motion of `clock` from `at` (with the wall date at that instant) on. A live face runs at
    // 1x from the wall time; later wall changes (a zone change, a set clock) come with the next
    // motion taken.
    static FaceMotion of(const ClockTime& clock, Instant at, WallDate date);
    // A face that stands still for ever: nothing to send.
    static FaceMotion still();

    const Piece& pieceAt(Instant t) const;
    // The face time at `t`, folded into the day; none while the face stands still.
    std::optional<double> secondsAt(Instant t) const;
};

} // namespace tarnwick
