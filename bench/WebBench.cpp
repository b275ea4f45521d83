// The web view's face message, as the server builds it when the face's look changes (at most four
// times a second while viewers are connected): the SVG of the whole dial with every mark and
// numeral, and the state message beside it. The first one also outlines the glyphs.
#include "face/FaceAppearance.h"
#include "face/FacePainter.h"
#include "web/WebFace.h"
#include "web/WebShapes.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tarnwick;

FaceAppearance busyFace()
{
    FaceAppearance a;
    a.faceColor = "0.95,0.88,0.71";
    a.hands = HandStyle::classic;
    a.ticks = TickStyle::all;
    a.numerals = NumeralStyle::arabic;
    a.showSecondsHand = true;
    a.faceSize = 100;
    return a;
}

void webFaceMessage(benchmark::State& state)
{
    FaceAppearance a = busyFace();
    web::WebShapes shapes;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Another colour every time, as the flood of colour commands gives it.
        a.faceColor = a.faceColor == "0.95,0.88,0.71" ? "0.1,0.2,0.3" : "0.95,0.88,0.71";
        const web::WebFaceInput input{clockFace(a, 36000, 1), std::nullopt, true, {}, shapes.glyphs()};
        const std::string message = web::faceMessage(input, shapes.shapes());
        bytes = message.size();
        benchmark::DoNotOptimize(message.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(webFaceMessage)->Unit(benchmark::kMillisecond);

void webShapesFirstUse(benchmark::State& state)
{
    for (auto _ : state) {
        web::WebShapes shapes;
        benchmark::DoNotOptimize(&shapes);
    }
}
BENCHMARK(webShapesFirstUse)->Unit(benchmark::kMillisecond);

} // namespace
