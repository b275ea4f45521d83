// How well the face chases incoming timecode: a second Tarnwick, run as its own program, sends its
// live face (the time of day, in UTC) as LTC on its "Tarnwick LTC" node; the real features here
// chase it. Two figures:
//
//   accuracy  the chased face against the time of day, read every few milliseconds while locked
//             (the sender's face at that instant; budget +-1 ms at the 99th percentile), which
//             holds everything on the way: the sender's frame plan, the graph, the decoder, the
//             stamps and the chase's rules;
//   lock      from the command that starts the sender's code again (after it stood and the face
//             held) to the face locked, ten times: the code's arrival lies a little after the
//             command (the sender's OSC and its next frame), so this is an upper bound of the lock
//             time (budget 0.5 s).
//
// Then the same two against the tests' varispeed player (tarnwick-ltc-player, frames stretched or
// squeezed with the speed) at 1x and at 2x: its code's time is known at every instant, so the
// accuracy is the face against that time, and the lock is timed from the first sample of code
// heard after the player starts again (not an upper bound).
//
//   scripts/with-pipewire build/bin/tarnwick-ltc-chase [seconds of accuracy]      (default 30)
//
// What decoding and chasing cost the program is measured on the real program by
// scripts/measure-ltc-chase (scripts/measure-cpu with the chase on and off).
#include "EventLoop.h"
#ifdef TARNWICK_LTC_PLAYER
#include "LtcPlayerProcess.h"
#endif
#include "controller/ClockFeatures.h"
#include "osc/OSCMessage.h"
#include "preferences/PreferencesStore.h"
#include "system/SystemTimeSource.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

double apart(double a, double b)
{
    double d = std::fmod(a - b, 86'400.0);
    if (d > 43'200) d -= 86'400;
    if (d < -43'200) d += 86'400;
    return d;
}

double at(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5))];
}

std::string loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return "?";
    return f.readLine().trimmed().toStdString();
}

// Mean, median, p1, p99 and the worst of `errors` (ms) on one line; whether p1 and p99 are within
// +-1 ms.
bool printAccuracy(const char* what, const std::vector<double>& errors, double seconds)
{
    if (errors.empty()) {
        std::printf("accuracy %s: no readings\n", what);
        return false;
    }
    double mean = 0;
    for (double e : errors)
        mean += e;
    mean /= double(errors.size());
    const double p1 = at(errors, 0.01), p99 = at(errors, 0.99);
    const double worst = std::max(std::fabs(*std::min_element(errors.begin(), errors.end())),
                                  std::fabs(*std::max_element(errors.begin(), errors.end())));
    const bool pass = std::fabs(p1) <= 1 && std::fabs(p99) <= 1;
    std::printf("accuracy %s: %zu readings over %.0f s, face - code (ms): mean %+.3f median %+.3f "
                "p1 %+.3f p99 %+.3f worst %.3f  %s  load %s\n",
                what, errors.size(), seconds, mean, at(errors, 0.5), p1, p99, worst,
                pass ? "ok" : "OVER BUDGET", loadAverage().c_str());
    return pass;
}

bool printLocks(const char* what, const std::vector<double>& locks, std::size_t wanted)
{
    if (locks.size() != wanted) {
        std::printf("lock %s: only %zu of %zu locks seen\n", what, locks.size(), wanted);
        return false;
    }
    const bool pass = at(locks, 1) <= 500;
    std::printf("lock %s (ms): median %.1f worst %.1f of %zu  %s  load %s\n", what, at(locks, 0.5),
                at(locks, 1), locks.size(), pass ? "ok" : "OVER BUDGET", loadAverage().c_str());
    return pass;
}

// Face - code in ms every few milliseconds for `seconds`, while `locked`; `error` gives it at an
// instant (nothing: not known then).
std::vector<double> sampleErrors(double seconds, const std::function<bool()>& locked,
                                 const std::function<std::optional<double>(Instant, WallDate)>& error)
{
    const auto& time = SystemTimeSource::shared();
    std::vector<double> errors;
    QDeadlineTimer until(int(seconds * 1000));
    while (!until.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::usleep(3'000);
        if (!locked()) continue;
        if (const auto e = error(time.now(), time.wallNow())) errors.push_back(*e * 1000);
    }
    return errors;
}

#ifdef TARNWICK_LTC_PLAYER
// The features chase the player at `speed`: accuracy for `seconds`, then ten locks.
bool measurePlayer(ClockFeatures& features, double speed, double seconds)
{
    test::LtcPlayerProcess player(QStringLiteral(TARNWICK_LTC_PLAYER));
    if (!player.start({"25", speed, false, "10:00:00:00"})) return false;
    TimecodeChase& chase = features.chase;
    const auto locked = [&] { return chase.status().startsWith(QStringLiteral("Chasing ")); };
    chase.setSource(QString::fromLatin1(test::LtcPlayerProcess::nodeName));
    chase.setEnabled(true);
    if (!test::waitUntil(locked, 15'000)) {
        std::fprintf(stderr, "tarnwick-ltc-chase: never locked to the player: %s\n",
                     qPrintable(chase.status()));
        return false;
    }
    test::spin(1'500); // the speed measured

    const std::vector<double> errors =
        sampleErrors(seconds, locked, [&](Instant now, WallDate date) -> std::optional<double> {
            const auto code = player.codeAt(now);
            if (!code) return std::nullopt;
            return apart(features.hub.clock().reading(now, date).seconds, *code);
        });
    const auto& time = SystemTimeSource::shared();
    char what[64];
    std::snprintf(what, sizeof what, "player 25 fps at %gx", speed);
    bool pass = printAccuracy(what, errors, seconds);

    std::vector<double> locks;
    for (int i = 0; i < 10; ++i) {
        player.tell("stop");
        if (!test::waitUntil([&] { return chase.status().startsWith(QStringLiteral("No timecode")); },
                             5'000)) {
            std::fprintf(stderr, "tarnwick-ltc-chase: the player stopped, but: %s\n",
                         qPrintable(chase.status()));
            break;
        }
        test::spin(300);
        const Instant sent = time.now();
        player.tell("go");
        if (!test::waitUntil(locked, 5'000)) {
            std::fprintf(stderr, "tarnwick-ltc-chase: the player went on, but: %s\n",
                         qPrintable(chase.status()));
            break;
        }
        const Instant lockSeen = time.now();
        const auto heard = player.firstHeardAfter(sent);
        if (!heard) {
            std::fprintf(stderr, "tarnwick-ltc-chase: locked before the player said it played\n");
            break;
        }
        locks.push_back(elapsedSeconds(*heard, lockSeen) * 1000);
    }
    std::snprintf(what, sizeof what, "after the player's code starts, %gx", speed);
    pass = printLocks(what, locks, 10) && pass;
    chase.setEnabled(false);
    player.stop();
    test::spin(500);
    return pass;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    tzset();
    QGuiApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 30.0;
    std::printf("load average before: %s\n", loadAverage().c_str());

    // The sender: its own home, timecode on, its OSC listener open.
    QTemporaryDir home;
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    const int port = probe.localPort();
    probe.close();
    QDir(home.path()).mkpath(QStringLiteral("config/Tarnwick"));
    QFile prefs(home.filePath(QStringLiteral("config/Tarnwick/Tarnwick.conf")));
    if (!prefs.open(QIODevice::WriteOnly)) return 2;
    prefs.write(QStringLiteral("[General]\ntimecodeEnabled=true\noscReceiveEnabled=true\noscListenPort=%1\n")
                    .arg(port)
                    .toUtf8());
    prefs.close();
    QProcess sender;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    sender.setProcessEnvironment(env);
    sender.setStandardErrorFile(QProcess::nullDevice());
    sender.start(QStringLiteral(TARNWICK_PROGRAM), {QStringLiteral("--headless")});
    if (!sender.waitForStarted(10'000)) return 2;
    const auto tell = [&](const char* line) {
        const auto packet = OSCMessage::fromText(line)->packet();
        QUdpSocket socket;
        socket.writeDatagram(reinterpret_cast<const char*>(packet.data()), qint64(packet.size()),
                             QHostAddress::LocalHost, quint16(port));
    };

    MemoryStore store;
    ClockFeatures features(store, SystemTimeSource::shared());
    features.hub.viewAppeared();
    TimecodeChase& chase = features.chase;
    chase.setFreewheel(0);
    chase.setSource(QStringLiteral("Tarnwick LTC"));
    chase.setEnabled(true);
    const auto locked = [&] { return chase.status().startsWith(QStringLiteral("Chasing ")); };
    if (!test::waitUntil(locked, 15'000)) {
        std::fprintf(stderr, "tarnwick-ltc-chase: never locked: %s\n", qPrintable(chase.status()));
        return 2;
    }
    test::spin(1'000); // settled

    // Accuracy, live at 25 fps.
    const std::vector<double> errors = sampleErrors(seconds, locked, [&](Instant now, WallDate date) {
        return std::optional(
            apart(features.hub.clock().reading(now, date).seconds, ClockTime::wallSeconds(date)));
    });
    const auto& time = SystemTimeSource::shared();
    bool pass = printAccuracy("live 25 fps", errors, seconds);

    // Lock, ten times: the sender's playback paused (the face holds), then started again.
    tell("/clock/start/time \"10:00:00\"");
    tell("/clock/start");
    test::waitUntil(locked, 5'000);
    std::vector<double> locks;
    for (int i = 0; i < 10; ++i) {
        tell("/clock/stop");
        if (!test::waitUntil([&] { return chase.status().startsWith(QStringLiteral("No timecode")); }, 5'000))
            break;
        test::spin(300);
        const Instant sent = time.now();
        tell("/clock/start");
        if (!test::waitUntil(locked, 5'000)) break;
        locks.push_back(elapsedSeconds(sent, time.now()) * 1000);
    }
    pass = printLocks("after the code starts, upper bound", locks, 10) && pass;
    chase.setEnabled(false);
    test::spin(500);
#ifdef TARNWICK_LTC_PLAYER
    for (const double speed : {1.0, 2.0})
        pass = measurePlayer(features, speed, seconds) && pass;
#endif
    features.hub.viewDisappeared();
    sender.terminate();
    sender.waitForFinished(5'000);
    std::printf("load average after: %s\n", loadAverage().c_str());
    return pass ? 0 : 1;
}
