#include "osc/TimedOSCIndex.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace tarnwick {

namespace {
constexpr double epsilon = 1e-8;     // the crossing rule's tolerance
constexpr double day = 86'400;       // the measure of a time on the starting point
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
        if (s < 0 || s > 86'399) withinTheDay_ = false;
        times_.push_back(static_cast<std::int32_t>(std::clamp<std::int64_t>(s, 0, 86'399)));
        positions_.push_back(i);
    }
}

std::vector<std::size_t> TimedOSCIndex::crossed(std::span<const TimedOSCMessage> messages, double from,
                                                double distance, Direction direction) const
{
    if (!(distance > 0)) return {};
    const double limit = distance + epsilon;
    if (!withinTheDay_ || !std::isfinite(from) || limit >= nearlyDay || messages.size() != times_.size())
        return TimedOSCMessage::crossed(messages, from, distance, direction);

    // From the first time ahead of `from` round the day: the measure grows along the walk, apart
    // from the times at the very start that count as a day away, so the walk ends at the first
    // time beyond the limit.
    const std::size_t n = times_.size();
    const bool forward = direction == Direction::forward;
    std::size_t first = 0;
    if (forward) {
        first = std::size_t(std::upper_bound(times_.begin(), times_.end(), from) - times_.begin());
        if (first == n) first = 0;
    } else {
        // Equal times sit in list order; walking backwards, start at the last of a group and the
        // sort below restores list order within it.
        const auto below = std::lower_bound(times_.begin(), times_.end(), from);
        first = below == times_.begin() ? n - 1 : std::size_t(below - times_.begin()) - 1;
    }
    std::vector<std::pair<double, std::size_t>> hits;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = forward ? (first + k) % n : (first + n - k) % n;
        const double ahead = TimedOSCMessage::ahead(double(times_[i]), from, direction);
        if (ahead > limit) {
            if (ahead >= day) continue; // on the starting point: a day away, but the walk goes on
            break;
        }
        hits.emplace_back(ahead, positions_[i]);
    }
    std::sort(hits.begin(), hits.end());
    std::vector<std::size_t> result;
    result.reserve(hits.size());
    for (const auto& hit : hits)
        result.push_back(hit.second);
    return result;
}

} // namespace tarnwick
