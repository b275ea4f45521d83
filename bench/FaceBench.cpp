// Full face (all marks, Arabic numerals, classic hands, seconds hand) rendered into one reused image,
// as the preview and the face feed do every frame; and the same with a settings change every frame.
// The output window's frame: a canvas the size of a 1920 × 1080 screen brought up to date for a new
// reading every sixtieth of a second, then copied to a screen-sized target where it changed, with
// the painting confined to that region as a window's repaint is.
#include "BusyFace.h"
#include "face/FaceAppearance.h"
#include "face/FaceCanvas.h"
#include "face/FacePainter.h"

#include <benchmark/benchmark.h>

#include <QPaintEngine>
#include <QPainter>

namespace {

using namespace tarnwick;

void renderFace(benchmark::State& state, int side, bool restyle)
{
    FaceAppearance a = bench::busyFace();
    FaceRenderer renderer;
    double seconds = 10 * 3600 + 8 * 60 + 36;
    for (auto _ : state) {
        seconds += 1.0 / 60; // a new reading every frame, as the display does
        if (restyle)         // a settings change every frame: the whole face is drawn afresh
            a.tickColor = a.tickColor.empty() ? "0.1,0.1,0.1" : "";
        const QImage& image = renderer.render(clockFace(a, seconds, 1), {side, side});
        benchmark::DoNotOptimize(image.constBits());
    }
}

void outputFrame(benchmark::State& state)
{
    FaceAppearance a = bench::busyFace();
    const QSize screen(1920, 1080);
    FaceCanvas canvas;
    canvas.setGeometry(screen, 1, QRectF(460, 40, 1000, 1000));
    QImage target(screen, QImage::Format_ARGB32_Premultiplied);
    const auto black = [](QPainter& p, QSizeF area) { p.fillRect(QRectF(QPointF(0, 0), area), Qt::black); };
    double seconds = 10 * 3600 + 8 * 60 + 36;
    std::int64_t repainted = 0;
    for (auto _ : state) {
        seconds += 1.0 / 60;
        const QRegion dirty = canvas.setFace(clockFace(a, seconds, 1));
        if (dirty.isEmpty()) continue;
        ++repainted;
        // As a widget's backing store does: the paint engine is confined to what is repainted.
        target.paintEngine()->setSystemClip(dirty);
        QPainter painter(&target);
        canvas.paint(painter, dirty, black);
        painter.end();
        target.paintEngine()->setSystemClip(QRegion());
    }
    state.counters["repainted"] = benchmark::Counter(double(repainted), benchmark::Counter::kAvgIterations);
}

// Named by hand: an argument would add a second "/1024" to the name.
const bool registered = [] {
    benchmark::RegisterBenchmark("Face/output frame/1920x1080", outputFrame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Face/render/1024", renderFace, 1024, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Face/render/512", renderFace, 512, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Face/restyle/1024", renderFace, 1024, true)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
