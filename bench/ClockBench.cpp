// The clock is read every display frame, every engine tick and every published video frame.
#include "clock/ClockCourse.h"
#include "clock/ClockTime.h"

#include <benchmark/benchmark.h>

namespace {

using tarnwick::ClockTime;
using tarnwick::Instant;
using tarnwick::WallDate;

constexpr Instant origin{5'000'000'000'000};

// Running playback with an armed stop time and a catch-up to a target still on its way: the
// reading has to work out both the crossing and the stop.
ClockTime busyPlayback()
{
    ClockTime clock;
    clock.speed = 20;
    clock.stopTarget = 50'000;
    clock.anchor = ClockTime::Anchor{32'400, origin};
    clock.catchupTarget = 36'000;
    return clock;
}

void readingBench(benchmark::State& state)
{
    const ClockTime clock = busyPlayback();
    const WallDate date{std::chrono::seconds{1'797'379'200}};
    Instant now = origin;
    for (auto _ : state) {
        now.nanoseconds += 16'666'667; // one display frame; stays well before the crossing
        if (now.nanoseconds > origin.nanoseconds + 150'000'000'000) now = origin;
        benchmark::DoNotOptimize(clock.reading(now, date));
    }
}
BENCHMARK(readingBench)->Name("ClockTime/reading");

void advanceNoEventBench(benchmark::State& state)
{
    ClockTime clock = busyPlayback();
    const WallDate date{std::chrono::seconds{1'797'379'200}};
    Instant now = origin;
    for (auto _ : state) {
        now.nanoseconds += 20'000'000; // one engine tick
        if (now.nanoseconds > origin.nanoseconds + 150'000'000'000) now = origin;
        auto events = clock.advance(now, date);
        benchmark::DoNotOptimize(events);
    }
    state.counters["events"] = static_cast<double>(clock.frozenReading.has_value() || !clock.catchupTarget);
}
BENCHMARK(advanceNoEventBench)->Name("ClockTime/advance/noEvent");

// The course, taken on every change of the clock and a few times a second for the timecode, the
// web view and the engine's planner (a catch-up on its way, a stop time ahead).
void courseBench(benchmark::State& state)
{
    const ClockTime clock = busyPlayback();
    const WallDate date{std::chrono::seconds{1'797'379'200}};
    Instant now = origin;
    for (auto _ : state) {
        now.nanoseconds += 20'000'000;
        if (now.nanoseconds > origin.nanoseconds + 150'000'000'000) now = origin;
        benchmark::DoNotOptimize(tarnwick::ClockCourse::of(clock, now, date));
    }
}
BENCHMARK(courseBench)->Name("ClockCourse/of");

} // namespace
