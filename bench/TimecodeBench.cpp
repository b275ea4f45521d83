// The timecode output's own work, as the audio thread does it: one second of LTC generated and
// encoded into float samples, in the graph's 1,024-sample buffers (at 48 kHz, 25 fps, 1x, so a
// frame every 40 ms), and one process cycle's buffer. The budget is well under 10 ms a second
// (1 % of a core). How close the frames come to the face is measured by tarnwick-ltc-accuracy
// beside a PipeWire daemon.
#include "clock/ClockCourse.h"
#include "clock/TimeSource.h"
#include "timecode/LtcGenerator.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

namespace {

using namespace tarnwick;

void generate(benchmark::State& state, TimecodeRate rate, double speed)
{
    ClockTime clock;
    const Instant start{1'000'000'000'000};
    clock.restartAt(36'000, start, speed, std::nullopt);
    const ClockCourse course = ClockCourse::of(clock, start, WallDate{});
    LtcGenerator generator;
    const LtcGenerator::Settings settings{rate, -18, 48'000};
    std::array<float, 1'024> buffer{};
    const std::int64_t samplesPerSecond = 48'000;
    std::int64_t position = 0;
    for (auto _ : state) {
        // One second of samples, as the graph asks for them.
        for (std::int64_t done = 0; done < samplesPerSecond; done += std::int64_t(buffer.size())) {
            const Instant at{start.nanoseconds + position * 1'000'000'000 / samplesPerSecond};
            generator.fill(buffer, at, course, settings);
            position += std::int64_t(buffer.size());
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.counters["frames"] = double(generator.framesBegun());
}

void oneSecond25(benchmark::State& state)
{
    generate(state, TimecodeRate::fps25, 1);
}
void oneSecond2997(benchmark::State& state)
{
    generate(state, TimecodeRate::fps2997drop, 1);
}
void oneSecond25At20x(benchmark::State& state)
{
    generate(state, TimecodeRate::fps25, 20);
}

} // namespace

BENCHMARK(oneSecond25)->Name("Timecode/oneSecond/25fps")->Unit(benchmark::kMillisecond);
BENCHMARK(oneSecond2997)->Name("Timecode/oneSecond/29.97df")->Unit(benchmark::kMillisecond);
BENCHMARK(oneSecond25At20x)->Name("Timecode/oneSecond/25fps20x")->Unit(benchmark::kMillisecond);
