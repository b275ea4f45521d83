#include "osc/TimedOSCIndex.h"

#include "clock/Crossing.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace tarnwick {

namespace {
constexpr double nearlyDay = 86'000; // intervals this long cross most of the list: look at all of it
} // namespace

TimedOSCIndex::TimedOSCIndex(std::span<const TimedOSCMessage> messages)
{
    std::vector<std::uint32_t> order(messages.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return messages[a].seconds < messages[b].seconds;
    });
    times_.reserve(order.size());
    positions_.reserve(order.size());
    for (std::uint32_t i : order) {
        const std::int64_t s = messages[i].seconds;
        if (!secondOfDayRange.contains(s)) withinTheDay_ = false;
        times_.push_back(static_cast<std::int32_t>(secondOfDayRange.clamp(s)));
        positions_.push_back(i);
    }
}

std::vector<std::size_t> TimedOSCIndex::crossed(std::span<const TimedOSCMessage> messages, double from,
                                                double distance, Direction direction) const
{
    if (!(distance > 0)) return {};
    if (!withinTheDay_ || !std::isfinite(from) || distance + crossingTolerance >= nearlyDay ||
        messages.size() != times_.size())
        return TimedOSCMessage::crossed(messages, from, distance, direction);

    // From the first time ahead of `from` round the day: the walk ends at the first time beyond the
    // distance, passing over the times on the starting point (a day away, wherever they come).
    // Walking backwards, equal times come last in list order first; the sort below restores it.
    std::vector<std::pair<double, std::size_t>> hits;
    walkAhead(times_, from, direction, [&](std::size_t i, double ahead) {
        if (!crossedWithin(ahead, distance)) return ahead >= secondsPerDay;
        hits.emplace_back(ahead, positions_[i]);
        return true;
    });
    std::sort(hits.begin(), hits.end());
    std::vector<std::size_t> result;
    result.reserve(hits.size());
    for (const auto& hit : hits)
        result.push_back(hit.second);
    return result;
}

} // namespace tarnwick
