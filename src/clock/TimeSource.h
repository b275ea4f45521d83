#pragma once
#include "clock/Instant.h"

#include <optional>

namespace tarnwick {

// Where the program gets "now" (SystemTimeSource, in system/, reads the computer's clocks). The
// controller never reads the system clocks itself.
class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual Instant now() const = 0;      // monotonic, counts through suspend
    virtual WallDate wallNow() const = 0; // wall clock
    // The kernel clock (a clockid_t) that now() reads, so that a timer can wait for one of its
    // instants; none for a source that moves only by hand.
    virtual std::optional<int> kernelClock() const { return std::nullopt; }
};

// A time source that moves only when a test moves it.
class ManualTimeSource final : public TimeSource {
public:
    ManualTimeSource(Instant start, WallDate wallStart) : mono_(start), wall_(wallStart) {}
    Instant now() const override { return mono_; }
    WallDate wallNow() const override { return wall_; }

    // Both clocks move together by `seconds`.
    void advance(double seconds);
    // Only the wall clock moves (a change of the computer's clock).
    void jumpWall(double seconds);
    void set(Instant mono, WallDate wall)
    {
        mono_ = mono;
        wall_ = wall;
    }

private:
    Instant mono_;
    WallDate wall_;
};

} // namespace tarnwick
