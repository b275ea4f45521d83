// How close the timecode's frames come to the face: the real features send LTC on the
// "Tarnwick LTC" node, a recorder (a separate PipeWire client) records it with the graph time of
// every sample, libltc's decoder reads the recording back, and each decoded frame's label is
// compared with the clock's own reading at the graph time of the frame's first sample.
//
//   scripts/with-pipewire build/bin/tarnwick-ltc-accuracy [seconds per run]
//
// Runs: live at 25 fps, then playback at 1x from 10:00:00 at each rate. The first frame after the
// start of a run is left out (it begins off the beat, see FramePlan); the budget is every other
// frame within +-1 ms. Frames around a gap in the recording (the recorder or the graph missed a
// cycle on a busy machine) are counted apart and left out. Prints one line per run and exits 1 if
// a run misses the budget.
#include "EventLoop.h"
#include "LtcRecorder.h"
#include "controller/ClockFeatures.h"
#include "preferences/PreferencesStore.h"
#include "system/SystemTimeSource.h"
#include "timecode/TimecodeOutput.h"


#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

struct Figures {
    std::size_t frames = 0;
    std::size_t breaks = 0; // a label that is not the one after the one before
    std::size_t gaps = 0;   // frames left out: the recording lost samples around them (an xrun)
    double mean = 0, median = 0, low = 0, high = 0, worst = 0;
};

Figures measure(const ClockController& c, test::LtcRecorder& recorder, TimecodeRate rate, double seconds)
{
    const auto& real = SystemTimeSource::shared();
    const Instant started = real.now();
    recorder.clear();
    const std::size_t until = std::size_t(seconds * 48'000);
    test::waitUntil([&] { return recorder.sampleCount() >= until; }, int(seconds * 1000) + 10'000);
    // Readings for the graph's instants: the wall date at an instant from the pair taken now.
    const Instant nowInstant = real.now();
    const WallDate nowDate = real.wallNow();
    std::vector<double> errors;
    Figures f;
    std::int64_t previous = -1; // none
    bool first = true;
    for (const auto& frame : recorder.decode(framesPerSecond(rate))) {
        if (frame.start < started) continue;
        if (frame.afterGap) {
            // What the recorder heard is not what was sent; the run picks up after it.
            ++f.gaps;
            previous = -1;
            continue;
        }
        const auto number = frameOfTimecode(frame.label, rate);
        if (!number) {
            ++f.breaks;
            continue;
        }
        if (previous >= 0 && *number != (previous + 1) % framesPerDay(rate)) ++f.breaks;
        previous = *number;
        if (first) { // off the beat by design: the run started between two frames
            first = false;
            continue;
        }
        const WallDate date =
            nowDate + std::chrono::nanoseconds(frame.start.nanoseconds - nowInstant.nanoseconds);
        double error = c.clock().reading(frame.start, date).seconds - secondsOfFrame(*number, rate);
        error -= 86'400 * std::round(error / 86'400);
        errors.push_back(error * 1000);
    }
    f.frames = errors.size();
    if (errors.empty()) return f;
    std::sort(errors.begin(), errors.end());
    for (const double e : errors)
        f.mean += e / double(errors.size());
    f.median = errors[errors.size() / 2];
    f.low = errors.front();
    f.high = errors.back();
    f.worst = std::max(std::fabs(f.low), std::fabs(f.high));
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;

    MemoryStore store;
    ClockFeatures features(store, SystemTimeSource::shared());
    ClockController& c = features.hub;
    TimecodeSender& timecode = features.timecode;
    c.viewAppeared();
    timecode.setEnabled(true);
    if (!timecode.output().source()) {
        std::fprintf(stderr, "tarnwick-ltc-accuracy: %s\n", qPrintable(timecode.status()));
        return 2;
    }
    test::LtcRecorder recorder;
    if (!recorder.isConnected() || !recorder.linkTo(LtcSource::nodeName) ||
        !test::waitUntil([&] { return recorder.sampleCount() > 48'000 / 10; }, 10'000)) {
        std::fprintf(stderr, "tarnwick-ltc-accuracy: nothing recorded from \"%s\"\n", LtcSource::nodeName);
        return 2;
    }

    struct Run {
        std::string name;
        TimecodeRate rate;
        bool live;
    };
    const std::vector<Run> runs = {
        {"live 25 fps", TimecodeRate::fps25, true}, {"1x 24 fps", TimecodeRate::fps24, false},
        {"1x 25 fps", TimecodeRate::fps25, false},  {"1x 29.97 df", TimecodeRate::fps2997drop, false},
        {"1x 30 fps", TimecodeRate::fps30, false},
    };
    std::printf("graph rate %d Hz, %.0f s per run; error = face time at the frame's first sample minus the "
                "frame's own time\n",
                timecode.output().source()->sampleRate(), seconds);
    std::printf("%-13s %7s %7s %5s %9s %9s %9s %9s %9s\n", "run", "frames", "breaks", "gaps", "mean ms",
                "median", "min", "max", "|worst|");
    bool within = true;
    for (const Run& run : runs) {
        timecode.setRate(run.rate);
        if (run.live) {
            c.setMode(true);
        } else {
            c.setMode(false);
            c.restartPlayback(36'000, 1);
        }
        const Figures f = measure(c, recorder, run.rate, seconds);
        std::printf("%-13s %7zu %7zu %5zu %9.3f %9.3f %9.3f %9.3f %9.3f\n", run.name.c_str(), f.frames,
                    f.breaks, f.gaps, f.mean, f.median, f.low, f.high, f.worst);
        within = within && f.frames > 0 && f.breaks == 0 && f.worst <= 1.0;
    }
    std::printf("%s\n", within ? "every frame within +-1 ms of the face" : "BUDGET MISSED");
    c.viewDisappeared();
    return within ? 0 : 1;
}
