// The web view's face message, as the server builds it when the face's look changes (at most four
// times a second while viewers are connected): the SVG of the whole dial with every mark and
// numeral. And the shapes' first use, which outlines the readout's glyphs once.
#include "BusyFace.h"
#include "face/FaceAppearance.h"
#include "face/FacePainter.h"
#include "web/WebFace.h"
#include "web/WebShapes.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tarnwick;

void webFaceMessage(benchmark::State& state)
{
    FaceAppearance a = bench::busyFace();
    web::WebShapes shapes;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Another colour every time, as the flood of colour commands gives it.
        a.faceColor = a.faceColor == "0.95,0.88,0.71" ? "0.1,0.2,0.3" : "0.95,0.88,0.71";
        const web::WebFaceInput input{clockFace(a, 36000, 1), std::nullopt, true, false, {}, shapes.glyphs()};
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
