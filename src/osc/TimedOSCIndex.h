#pragma once
// The timed-message list ordered by time of day, so that an engine step finds the entries an
// interval crosses, and the time of the next one, without looking at every entry. The list itself
// keeps the operator's order; the index is rebuilt whenever the list changes.
#include "osc/TimedOSCMessage.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tarnwick {

class TimedOSCIndex {
public:
    TimedOSCIndex() = default;
    explicit TimedOSCIndex(std::span<const TimedOSCMessage> messages);

    // The time of day of every entry, ascending (repeats kept).
    std::span<const std::int32_t> times() const { return times_; }
    std::size_t size() const { return times_.size(); }

    // Exactly TimedOSCMessage::crossed(messages, from, distance, direction) for the list the index
    // was built from: the positions crossed, nearest first, ties in list order. Looks only at the
    // entries near the interval, unless it spans almost a day or an entry lies outside the day.
    std::vector<std::size_t> crossed(std::span<const TimedOSCMessage> messages, double from, double distance,
                                     Direction direction) const;

private:
    std::vector<std::int32_t> times_;
    std::vector<std::uint32_t> positions_; // the list position of each time; equal times in list order
    bool withinTheDay_ = true;             // every entry's time is a second of the day
};

} // namespace tarnwick
