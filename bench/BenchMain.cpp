// The benchmark program's entry point: one Qt GUI application object for every benchmark
// (the face and feed benchmarks need Qt Gui; the network ones need an event loop), created
// before any benchmark runs so no benchmark has to guess which kind exists.
#include "system/LocalCalendar.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Live readings go through the calendar the program uses.
    tarnwick::Calendar::use(tarnwick::LocalCalendar::shared());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
