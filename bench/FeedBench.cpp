// The per-frame work of the feeds outside the face drawing: the digital readout drawn into its
// reused frame, and a picture written into a frame buffer (straight alpha, optionally flipped).
// The CPU of whole feeds at 30 fps is measured by tarnwick-feeds-load beside a daemon.
#include "feeds/DigitalReadout.h"
#include "feeds/FrameCopy.h"

#include <benchmark/benchmark.h>

#include <QPainter>

#include <vector>

namespace {

using namespace tarnwick;

void digitalRender(benchmark::State& state)
{
    QImage frame;
    double seconds = 10 * 3600;
    for (auto _ : state) {
        seconds += 1.0 / 30;
        DigitalReadout{DigitalReadout::timeText(seconds)}.renderInto(frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

// A face-like premultiplied picture: an opaque disc with a soft edge on transparency.
QImage faceLike(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(240, 225, 180));
    painter.setPen(QPen(QColor(20, 20, 20, 160), side / 100.0));
    painter.drawEllipse(QRectF(2, 2, side - 4, side - 4));
    return image;
}

void writeFrame(benchmark::State& state, QImage::Format format)
{
    const QImage picture = faceLike(1024).convertToFormat(format);
    std::vector<std::uint8_t> buffer(1024 * 1024 * 4);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        benchmark::DoNotOptimize(
            writeBGRAFrame(picture, QSize(1024, 1024), buffer.data(), buffer.size(), flip));
    }
}

const bool registered = [] {
    benchmark::RegisterBenchmark("Feeds/digital/render", digitalRender)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Feeds/frame/premultiplied/1024", writeFrame,
                                 QImage::Format_ARGB32_Premultiplied)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Feeds/frame/straight/1024", writeFrame, QImage::Format_ARGB32)
        ->Unit(benchmark::kMicrosecond);
    return true;
}();

} // namespace
