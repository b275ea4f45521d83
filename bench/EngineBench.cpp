// One engine step of the hub with a busy timed-message list: a playback clock at 1000x
// crosses 20 face seconds per 20 ms tick, so with thousands of entries spread over the day some
// fire on most ticks. Preferences live in a real settings file and the messages go to a loopback
// UDP socket, as in the running application. Each tick is the step and the planning of the next
// one, as the engine timer runs them.
#include "clock/DueInstant.h"
#include "clock/TimeSource.h"
#include "controller/ClockFeatures.h"
#include "preferences/IniPreferencesStore.h"
#include "settings/SettingsDocument.h"
#include "system/Randomness.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <memory>
#include <string>

namespace {

using namespace tarnwick;

constexpr Instant origin{5'000'000'000'000};

SettingsDocument busyDocument(int entries)
{
    SettingsDocument d;
    d.isLive = false;
    d.startingTime = 0;
    d.speed = 1000;
    std::vector<TimedOSCMessage> messages;
    messages.reserve(std::size_t(entries));
    for (int i = 0; i < entries; ++i)
        messages.push_back({Uuid::version4(randomBytes<16>()), std::int64_t(i) * 86'400 / entries,
                            "/cue/" + std::to_string(i) + "/start"});
    d.timedOSCMessages = std::move(messages);
    return d;
}

void engineTickBench(benchmark::State& state)
{
    QTemporaryDir dir;
    IniPreferencesStore store(dir.filePath(QStringLiteral("Tarnwick.conf")));
    ManualTimeSource time(origin, WallDate{std::chrono::seconds{1'797'379'200}});
    QUdpSocket sink; // bound on loopback; read only between measured stretches
    if (!sink.bind(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("no loopback socket");
        return;
    }
    auto features = std::make_unique<ClockFeatures>(store, time);
    features->osc.setDestinationHost(QStringLiteral("127.0.0.1"));
    features->osc.setDestinationPort(QString::number(sink.localPort()));
    features->osc.setSendEnabled(true);
    features->files.load(busyDocument(int(state.range(0))));
    const TimedOSCIndex index(features->timed.messages());
    ClockController* controller = &features->hub;

    auto drain = [&] {
        QCoreApplication::processEvents();
        while (sink.hasPendingDatagrams())
            sink.readDatagram(nullptr, 0);
    };
    // Between two ticks the application's event loop completes the sends of the last one; that
    // work is not part of the tick, so it runs outside the measured time.
    for (auto _ : state) {
        time.advance(0.02);
        controller->advancePlayback(time.now());
        benchmark::DoNotOptimize(
            nextDueInstant(controller->clock(), time.now(), time.wallNow(), index.times()));
        state.PauseTiming();
        drain();
        state.ResumeTiming();
    }
    features.reset();
    drain();
    state.counters["entries"] = double(state.range(0));
}
BENCHMARK(engineTickBench)->Name("Engine/tick")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

// The main loop's part of keeping the show after a change: the show built and compared with the
// kept copy (changed 0: the change left the show as it was, as a timed message's status does), and
// for a changed show the copy handed to the writer, which encodes and writes it on its own thread
// (changed 1; the writer's work runs between the measured stretches).
void keptShowBench(benchmark::State& state)
{
    QTemporaryDir dir;
    IniPreferencesStore store(dir.filePath(QStringLiteral("Tarnwick.conf")));
    ManualTimeSource time(origin, WallDate{std::chrono::seconds{1'797'379'200}});
    auto features = std::make_unique<ClockFeatures>(store, time);
    features->files.load(busyDocument(int(state.range(1))));
    features->files.keepShowIn(dir.filePath(QStringLiteral("Current Show.json")));
    features->files.flushKeptShow();
    const bool changes = state.range(0) != 0;
    bool odd = false;
    for (auto _ : state) {
        if (changes)
            features->hub.setSpeedText((odd = !odd) ? QStringLiteral("2") : QStringLiteral("3"));
        else
            features->hub.noteChange();
        features->files.flushKeptShow();
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    features.reset();
    state.counters["entries"] = double(state.range(1));
}
BENCHMARK(keptShowBench)
    ->Name("SettingsFiles/keep")
    ->ArgNames({"changed", "entries"})
    ->Args({0, 1000})
    ->Args({0, 10000})
    ->Args({1, 1000})
    ->Args({1, 10000})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
