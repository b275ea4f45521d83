#include "clock/ClockSync.h"

#include <cmath>
#include <cstdio>

namespace tarnwick {

namespace {

// The kernel sets both errors to this (16 s, its phase limit) when it drops synchronisation, and
// stops there as the maximum error grows: it then says nothing about the real error.
constexpr std::int64_t unknownErrorUs = 16'000'000;

std::string errorText(double seconds)
{
    char text[32];
    if (seconds < 1)
        std::snprintf(text, sizeof text, "%.0f ms", std::round(seconds * 1000));
    else
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

} // namespace

ClockSyncHealth ClockSyncHealth::assess(const std::optional<KernelClockStatus>& status)
{
    if (!status) return {State::unknown, std::nullopt};
    std::optional<double> error;
    if (status->estimatedErrorUs >= 0 && status->estimatedErrorUs < unknownErrorUs)
        error = double(status->estimatedErrorUs) / 1e6;
    if (status->unsynchronised) return {State::unsynchronised, error};
    if (error && *error > errorLimit) return {State::largeError, error};
    return {State::synchronised, error};
}

std::optional<std::string> ClockSyncHealth::warning() const
{
    if (state != State::unsynchronised && state != State::largeError) return std::nullopt;
    std::string text = "System clock not synchronised";
    if (errorSeconds) text += " (estimated error " + errorText(*errorSeconds) + ")";
    return text;
}

std::string ClockSyncHealth::stateLine() const
{
    if (const auto w = warning()) return *w;
    if (state == State::unknown) return "System clock synchronisation cannot be read";
    return "System clock synchronised";
}

} // namespace tarnwick
