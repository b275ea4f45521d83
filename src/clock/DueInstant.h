#pragma once
// When the engine next has something to do: the instant at which the next timed message's time
// comes under the face, the stop time is reached or a catch-up ends, worked out from the clock
// as it stands. The engine step is armed for the earlier of this and its regular tick, so that
// nothing waits for a tick to notice it.
#include "clock/ClockTime.h"

#include <cstdint>
#include <optional>
#include <span>

namespace tarnwick {

// The first instant at which the clock crosses one of `sortedTimes` (seconds of day, ascending;
// repeats allowed) after `at`, stands at its stop time or ends its catch-up; none when nothing
// lies ahead (a paused or stopped clock, or a live clock without times). A stop or a catch-up's
// end that advance() has not yet handled gives its own instant, which may be `at` or earlier:
// it is due now.
//
// A time is crossed by the timed messages' rule (Crossing.h): the face must have travelled its
// crossing distance ahead of the reading at `at`, and a time the face stands on at `at` is a whole
// day ahead. The clock's own events come from its course (ClockCourse::nextEvent). The instant
// returned is the first nanosecond at which a step would fire it. Constant work apart from a
// binary search; no allocation.
std::optional<Instant> nextDueInstant(const ClockTime& clock, Instant at, WallDate date,
                                      std::span<const std::int32_t> sortedTimes);

// The crossing distance from `from` to the nearest of `sortedTimes` in the direction of travel;
// none when the list is empty.
std::optional<double> nextTimeAhead(std::span<const std::int32_t> sortedTimes, double from,
                                    Direction direction);

} // namespace tarnwick
