#pragma once
// A stream's view of the graph's time, on the clock's timeline: the instant the current cycle
// started and how far the stream's delay reaches from it, both in nanoseconds of CLOCK_BOOTTIME
// (PipeWire's times are CLOCK_MONOTONIC, which stands still through a suspend; the clock does not).
// For the audio thread: two clock reads, no allocation, no lock.
#include <pipewire/stream.h>

#include <cstdint>
#include <ctime>

namespace tarnwick {

struct StreamTime {
    std::int64_t cycle = 0; // when the cycle started (now, when PipeWire gives no time yet)
    std::int64_t delay = 0; // the delay to (output) or from (input) the edge of the graph

    static StreamTime of(pw_stream* stream)
    {
        pw_time time{};
        pw_stream_get_time_n(stream, &time, sizeof time);
        const std::int64_t monotonic = nanoseconds(CLOCK_MONOTONIC);
        StreamTime t;
        t.cycle = (time.now > 0 ? time.now : monotonic) + (nanoseconds(CLOCK_BOOTTIME) - monotonic);
        if (time.rate.denom > 0) t.delay = time.delay * 1'000'000'000LL * time.rate.num / time.rate.denom;
        t.graphRate = time.rate.num == 1 ? int(time.rate.denom) : 0;
        t.buffered = time.buffered;
        return t;
    }

    int graphRate = 0;          // the driver's sample rate (0: not known)
    std::uint64_t buffered = 0; // samples waiting in the stream's converter

private:
    static std::int64_t nanoseconds(clockid_t id)
    {
        timespec ts{};
        clock_gettime(id, &ts);
        return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }
};

} // namespace tarnwick
