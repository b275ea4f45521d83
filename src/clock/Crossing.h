#pragma once
// The crossing rule of timed messages: which times of day the face crosses when it travels a
// distance from a starting point in a direction. The engine's sampler fires by it and the engine's
// planner wakes for it, so both use this one definition.
//
// A time lies `crossingDistance` ahead of the start: the way from the start to it in the direction
// of travel, folded into the day. The start itself (to within `crossingTolerance`) counts as a
// whole day ahead: it was crossed by the interval that ended there, if at all. Travelling
// `distance` crosses every time at most `distance + crossingTolerance` ahead, so a time the face
// reaches to within the tolerance belongs to the interval that reaches it.
#include "clock/Day.h"
#include "clock/Direction.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tarnwick {

inline constexpr double crossingTolerance = 1e-8;

inline double crossingDistance(double at, double from, Direction direction)
{
    const double a = wrapToDay(direction == Direction::forward ? at - from : from - at);
    return a < crossingTolerance ? secondsPerDay : a;
}

inline bool crossedWithin(double ahead, double distance)
{
    return ahead <= distance + crossingTolerance;
}

// Visits `sortedTimes` (seconds of day, ascending, repeats allowed) round the day in the direction
// of travel, starting with the first time strictly ahead of `from`, calling visit(index, ahead)
// with each time's crossing distance until `visit` returns false. Distances grow along the walk,
// except for times on the starting point, which come a whole day ahead wherever the walk meets
// them. Walking backwards, equal times are met last in the list first.
template <class Visit>
void walkAhead(std::span<const std::int32_t> sortedTimes, double from, Direction direction, Visit visit)
{
    const std::size_t n = sortedTimes.size();
    if (n == 0) return;
    const bool forward = direction == Direction::forward;
    std::size_t first = 0;
    if (forward) {
        first =
            std::size_t(std::upper_bound(sortedTimes.begin(), sortedTimes.end(), from) - sortedTimes.begin());
        if (first == n) first = 0;
    } else {
        const auto below = std::lower_bound(sortedTimes.begin(), sortedTimes.end(), from);
        first = below == sortedTimes.begin() ? n - 1 : std::size_t(below - sortedTimes.begin()) - 1;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = forward ? (first + k) % n : (first + n - k) % n;
        if (!visit(i, crossingDistance(double(sortedTimes[i]), from, direction))) return;
    }
}

} // namespace tarnwick
