#pragma once
// When to try again for a stream that was lost to its daemon. A stream whose daemon went away
// while it was sending (a restarted user session, a crash) can never send again, and a show
// machine that nobody switches must get its feeds and its timecode back when the daemon returns:
// a fresh stream is tried every `interval` from the loss on, until one is ready.
//
// A stream that could not be started in the first place is not retried: its owner waits for the
// request to change (switched off and on, another size or rate). Time is the program's
// TimeSource, so the rule can be driven by hand.
#include "clock/TimeSource.h"

#include <chrono>
#include <optional>

namespace tarnwick {

class LostStreamRetry {
public:
    static constexpr std::chrono::seconds interval{2};

    explicit LostStreamRetry(const TimeSource& time) : time_(&time) {}

    // The stream was lost now, or a try after the loss came to nothing (refused, or never ready):
    // the next try comes `interval` from now.
    void noteLost();
    // Nothing more to try: a fresh stream is ready, or the request changed.
    void clear() { nextTry_.reset(); }
    bool isLost() const { return nextTry_.has_value(); }
    // Whether a lost stream is due a try now. A try taken puts the next one `interval` later,
    // since the try itself may fail at once (no daemon yet).
    bool takeTry();

private:
    const TimeSource* time_; // a pointer, so that a retry can be kept in containers
    std::optional<Instant> nextTry_;
};

} // namespace tarnwick
