// The per-frame work of the feeds, on the paths the program takes: the face feed's frame (the
// face renderer's picture, converted again only around the hands), the digital readout's frame
// (drawn again only when the text changes), and writing a frame into a buffer, whole or only
// where it changed. The CPU of the whole program with three watched feeds is measured by
// tarnwick-feeds-load beside a PipeWire session.
#include "feeds/DigitalFeedFrame.h"
#include "feeds/FaceFeedFrame.h"
#include "feeds/FrameCopy.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <vector>

namespace {

using namespace tarnwick;

ClockFace benchFace(double seconds)
{
    ClockFace face;
    face.seconds = seconds;
    face.faceColor = {0.95, 0.88, 0.71, 1};
    face.ink = {0.1, 0.1, 0.1, 1};
    face.tickColor = {0.2, 0.2, 0.2, 1};
    face.handColor = {0.1, 0.1, 0.1, 1};
    return face;
}

// One frame of the face feed at 1× and 30 frames a second.
void faceFrame(benchmark::State& state)
{
    FaceFeedFrame frames;
    double seconds = 10 * 3600 + 8 * 60;
    for (auto _ : state) {
        seconds += 1.0 / 30;
        benchmark::DoNotOptimize(frames.render(benchFace(seconds), QSize(1024, 1024)).picture);
    }
}

// The readout at 30 frames a second: the text changes every 30th frame.
void digitalFrame(benchmark::State& state)
{
    DigitalFeedFrame frames;
    int frame = 0;
    const QString texts[2] = {QStringLiteral("10:00:00"), QStringLiteral("10:00:01")};
    for (auto _ : state)
        benchmark::DoNotOptimize(frames.render(texts[(frame++ / 30) % 2]).picture);
}

// The readout when every frame has a new text (the clock at 30× or more).
void digitalFrameNewText(benchmark::State& state)
{
    DigitalFeedFrame frames;
    int frame = 0;
    const QString texts[2] = {QStringLiteral("10:00:00"), QStringLiteral("10:00:01")};
    for (auto _ : state)
        benchmark::DoNotOptimize(frames.render(texts[frame++ % 2]).picture);
}

// A face frame written into a buffer: whole (a buffer that held another base) or only the
// changes of the frame it held and of this one (the usual case).
void writeFaceFrame(benchmark::State& state, bool onlyChanges)
{
    FaceFeedFrame frames;
    const FeedFrame earlier = frames.render(benchFace(36000), QSize(1024, 1024));
    std::vector<QRect> held(earlier.changed.begin(), earlier.changed.end());
    const FeedFrame frame = frames.render(benchFace(36000 + 8.0 / 30), QSize(1024, 1024));
    std::vector<std::uint8_t> buffer(1024 * 1024 * 4);
    for (auto _ : state) {
        if (onlyChanges) {
            copyBGRARects(*frame.picture, held, buffer.data(), false);
            copyBGRARects(*frame.picture, frame.changed, buffer.data(), false);
        } else {
            writeBGRAFrame(*frame.picture, QSize(1024, 1024), buffer.data(), buffer.size(), false);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
}

const bool registered = [] {
    benchmark::RegisterBenchmark("Feeds/face/frame", faceFrame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Feeds/digital/frame", digitalFrame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Feeds/digital/frame/newText", digitalFrameNewText)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Feeds/buffer/face/changes", writeFaceFrame, true)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Feeds/buffer/face/whole", writeFaceFrame, false)
        ->Unit(benchmark::kMicrosecond);
    return true;
}();

} // namespace
