#pragma once
// What the face does while it chases incoming timecode, decided from the frames a decoder found,
// each stamped with the instant its first sample entered the graph. Pure: no PipeWire, no clock of
// its own; the caller hands over frames as they are decoded and asks now and then whether the
// code has stopped.
//
// Two frames in a row that follow one another (the second where the first's time and the speed
// put it) lock: the face runs from the second at the speed the code runs, forwards or backwards.
// At 1x every frame after that puts the face on the frame's own time at the frame's instant, so
// the face meets each frame exactly and moves at the code's speed in between; at other speeds a
// frame only keeps the face within itself. The speed is measured over the last second of frames,
// and within half a percent of 1x counts as 1x. A frame more than
// two frames from where the face is is a jump: the face is set to it at once. No frame heard for
// six frames' time (a frame at half speed takes two) is the code stopping: the face runs on at its last speed
// for the freewheel time (0: not at all), then holds where it is. Code that returns locks again.
#include "clock/Direction.h"
#include "clock/Instant.h"
#include "timecode/FrameRate.h"
#include "timecode/Timecode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tarnwick {

// One frame as decoded: its label as a frame of the day at `rate`, and which way it was read.
struct StampedFrame {
    Instant start;
    std::int64_t frameOfDay = 0;
    TimecodeRate rate = TimecodeRate::fps25;
    bool reverse = false;
};

// The rate a signal carries: 29.97 when its frames say drop-frame; the rate whose last frame number
// is `wrapNumber` once the numbers were seen to start again at 0 (-1 before); otherwise, of the
// rates whose numbers reach the highest seen so far, the one nearest the frames heard per second
// (a varispeed can mislead that until the numbers wrap).
TimecodeRate recognisedRate(bool dropFrame, int highestFrameNumber, int wrapNumber,
                            double framesPerSecondHeard);

// A frame as the decoder read it, before the signal's rate is known.
struct DecodedFrame {
    Instant start;
    Timecode label;
    bool dropFrame = false;
    bool reverse = false;
    double framesPerSecondHeard = 0; // the frame's own length, as a rate (0: unknown)
};

// Settles the rate of one signal from its frames as they come (recognisedRate) and names each
// frame's place in the day at that rate; nothing for a label the rate never uses (garbled, or
// beyond the rate).
class SignalReader {
public:
    std::optional<StampedFrame> read(const DecodedFrame& frame);
    // A new signal.
    void reset() { *this = SignalReader(); }

private:
    int highest_ = -1;  // the highest frame number seen
    int wrap_ = -1;     // the number the frames start again at 0 after (-1: not seen)
    int previous_ = -1; // the last frame's number
};

class ChaseFollower {
public:
    enum class State { waiting, locked, freewheeling, holding };

    // How the face moves from an instant on: `seconds` of day at `at`, then `speed` (a multiplier,
    // always positive) in `direction`.
    struct Motion {
        double seconds = 0;
        Instant at;
        double speed = 1;
        Direction direction = Direction::forward;
    };

    struct Step {
        enum class Kind {
            none,   // nothing for the face to do
            lock,   // the code was found: the face starts moving with it
            follow, // the face goes on with the code (a frame's correction)
            jump,   // the code jumped: the face is set to it
            hold,   // the freewheel ended: the face stands at `motion.seconds`
        };
        Kind kind = Kind::none;
        Motion motion;
    };

    // The stop detected after this many frames' time without one.
    static constexpr double stopAfterFrames = 3;
    // A frame further than this many frames from the face is a jump.
    static constexpr double jumpFrames = 2;

    explicit ChaseFollower(double freewheelSeconds = 1) : freewheel_(freewheelSeconds) {}

    // `heard`: when the frame reached the caller, which is later than its start by the frame, the
    // graph's latency and the caller's own wait; whether the code stopped is judged by it.
    Step take(const StampedFrame& frame, Instant heard);
    Step take(const StampedFrame& frame) { return take(frame, frame.start); }
    // Whether the code stopped by `now`: the freewheel starts (nothing for the face to do), or ends.
    Step check(Instant now);
    // Starts afresh, waiting for code.
    void reset();

    State state() const { return state_; }
    std::optional<TimecodeRate> rate() const { return rate_; }
    // The last frame taken, as a frame of the day at rate().
    std::optional<std::int64_t> lastFrame() const
    {
        return last_ ? std::optional(last_->frameOfDay) : std::nullopt;
    }
    // The face's motion while locked or freewheeling.
    const Motion& motion() const { return motion_; }
    double faceAt(Instant at) const;

private:
    struct Seen {
        Instant start;
        double seconds;
        std::int64_t frameOfDay;
    };
    // The frames of the last second that follow one another, oldest first (a ring).
    static constexpr std::size_t window = 32;
    void startWindow(const Seen& seen);
    void push(const Seen& seen);
    const Seen& oldest() const;
    std::optional<double> measuredSpeed() const; // signed, over the window

    double freewheel_;
    State state_ = State::waiting;
    std::optional<TimecodeRate> rate_;
    std::optional<Seen> last_;
    std::array<Seen, window> seen_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    Motion motion_;
    double signedSpeed_ = 1;
    bool jumped_ = false; // the last frame taken was a jump
    Instant stoppedAt_;   // when the stop was noticed
    Instant lastHeard_;   // when the last frame reached the caller
};

} // namespace tarnwick
