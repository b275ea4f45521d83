#pragma once
// Whether a PipeWire stream that was just connected has started. The daemon answers within a
// few milliseconds with the stream's node ready; a daemon that is alive but does not answer
// (stopped, hung, swamped) must not hold the main loop up, so nobody waits for the answer: the
// stream notes the answer when its state callback brings it, and it counts as not started once
// `wait` has gone by without one. Instants come from the program's TimeSource, so the rule can be
// checked against hand-moved instants.
#include "clock/Instant.h"

#include <chrono>

namespace tarnwick {

class StreamStart {
public:
    StreamStart() = default;
    StreamStart(Instant connected, std::chrono::milliseconds wait)
        : deadline_(plusSeconds(connected, std::chrono::duration<double>(wait).count()))
    {
    }

    // The daemon has the node ready (paused or streaming). Kept from then on.
    void noteReady() { ready_ = true; }
    bool isReady() const { return ready_; }
    // No answer in time: the stream will not be counted as started any more.
    bool hasTimedOut(Instant now) const { return !ready_ && now >= deadline_; }
    // The stream failed to start: never ready, and refused (an error) or not answered in time
    // by a daemon still there. A daemon that went away is a lost stream, not a failed start.
    bool hasFailed(bool daemonAlive, bool streamError, Instant now) const
    {
        return !ready_ && daemonAlive && (streamError || hasTimedOut(now));
    }

private:
    Instant deadline_{};
    bool ready_ = false;
};

} // namespace tarnwick
