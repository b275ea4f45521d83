// Measures what the three feeds cost in the real program, each watched by a stock GStreamer
// receiver, as a user would watch them. Not a test: it prints figures.
//   tarnwick-feeds-load [--seconds N] [--warm-up N] [--receivers 0|1]
// It starts build/bin/tarnwick (beside this program) headless with fresh preferences that switch
// the three feeds on and a built-in backdrop as the still picture, attaches one
//   gst-launch-1.0 pipewiresrc target-object=<feed> ! video/x-raw,format=BGRA ! fakesink
// to each feed, waits for the warm-up and then reads the program's utime + stime from
// /proc/<pid>/stat over the measuring time. Frames per second reaching each receiver are printed
// too, so that a low figure cannot hide feeds that stopped. Run it beside a PipeWire session:
//   scripts/with-pipewire build/bin/tarnwick-feeds-load
#include "feeds/BuiltInImage.h"
#include "feeds/StillImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace tarnwick;

namespace {

// utime + stime of a process, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // The command name may hold spaces; the fields after its closing parenthesis are plain.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// A receiver that prints a line per frame (fakesink's last-message), so frames can be counted.
struct Receiver {
    QString feed;
    std::unique_ptr<QProcess> process;
    int frames = 0;
};

void countFrames(Receiver& r)
{
    const QByteArray out = r.process->readAllStandardOutput();
    r.frames += static_cast<int>(out.count("chain"));
}

void waitFor(double seconds, std::vector<Receiver>& receivers)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        for (Receiver& r : receivers)
            countFrames(r);
        QThread::msleep(20);
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    double seconds = 30, warmUp = 5;
    bool receivers = true;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--warm-up"))
            warmUp = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--receivers"))
            receivers = args[i + 1] != QLatin1String("0");
    }
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/tarnwick");

    QTemporaryDir home;
    if (!home.isValid()) return 1;
    QDir().mkpath(home.filePath(QStringLiteral("config/Tarnwick")));
    QFile prefs(home.filePath(QStringLiteral("config/Tarnwick/Tarnwick.conf")));
    if (!prefs.open(QIODevice::WriteOnly)) return 1;
    prefs.write("[General]\nsyphonEnabled=true\nsyphonDigitalEnabled=true\nsyphonImageEnabled=true\n"
                "automaticallyCheckForMacUpdates=false\n");
    prefs.close();
    // The still picture, stored the way the program restores it at start-up.
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    try {
        StillImage::loadPreset(BuiltInImage::bigBen);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot store the still picture: %s\n", e.what());
        return 1;
    }

    QProcess clock;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    clock.setProcessEnvironment(env);
    clock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    clock.start(program, {QStringLiteral("--headless")});
    if (!clock.waitForStarted(10000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
        return 1;
    }
    QThread::msleep(1000); // the feeds appear 0.35 s after start-up

    std::vector<Receiver> watching;
    if (receivers) {
        for (const char* feed : {"Clock Face", "Digital Clock", "Image"}) {
            Receiver r{QString::fromUtf8(feed), std::make_unique<QProcess>()};
            r.process->setStandardErrorFile(QProcess::nullDevice());
            r.process->start(QStringLiteral("gst-launch-1.0"),
                             {QStringLiteral("-v"), QStringLiteral("pipewiresrc"),
                              QStringLiteral("target-object=") + r.feed, QStringLiteral("!"),
                              QStringLiteral("video/x-raw,format=BGRA"), QStringLiteral("!"),
                              QStringLiteral("fakesink"), QStringLiteral("silent=false")});
            if (!r.process->waitForStarted(10000)) {
                std::fprintf(stderr, "cannot start gst-launch-1.0 (package gstreamer1.0-tools)\n");
                return 1;
            }
            watching.push_back(std::move(r));
        }
    }
    waitFor(warmUp, watching);
    std::vector<int> before;
    for (const Receiver& r : watching)
        before.push_back(r.frames);
    const double cpuStart = cpuSeconds(clock.processId());
    QElapsedTimer wall;
    wall.start();
    waitFor(seconds, watching);
    const double cpu = cpuSeconds(clock.processId()) - cpuStart;
    const double elapsed = wall.nsecsElapsed() / 1e9;

    std::printf("tarnwick --headless, three feeds, %s, %.1f s after %.0f s warm-up\n",
                receivers ? "one pipewiresrc receiver each" : "no receivers", elapsed, warmUp);
    for (std::size_t i = 0; i < watching.size(); ++i)
        std::printf("  %-14s %5.1f frames/s received\n", qPrintable(watching[i].feed),
                    (watching[i].frames - before[i]) / elapsed);
    std::printf("  program CPU %.2f s = %.1f %% of one core\n", cpu, 100 * cpu / elapsed);
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly)) std::printf("  load average: %s", load.readAll().constData());

    for (Receiver& r : watching) {
        r.process->terminate();
        if (!r.process->waitForFinished(5000)) r.process->kill();
        r.process->waitForFinished(5000);
    }
    clock.terminate();
    if (!clock.waitForFinished(10000)) clock.kill();
    clock.waitForFinished(5000);
    return cpu >= 0 ? 0 : 1;
}
