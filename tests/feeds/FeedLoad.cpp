// Measures what the three feeds cost: publishes the clock face, the digital readout and a
// 1920 × 1080 still at 30 passes a second for a fixed time and prints the CPU the process used.
//   tarnwick-feeds-load [--seconds N] [--receivers] [--plain-face]
// --plain-face sends a fixed straight-alpha picture in place of drawing the face, which leaves
// the cost of the feeds themselves.
// With --receivers a second process (this program with --consume) links one receiver to each
// feed first. Run it beside a daemon: scripts/with-pipewire tarnwick-feeds-load --receivers
#include "TestConsumer.h"
#include "feeds/BuiltInImage.h"
#include "feeds/DigitalReadout.h"
#include "feeds/FeedLoop.h"
#include "feeds/StillImage.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QTimer>

#ifdef TARNWICK_HAVE_FACE
#include "face/FacePainter.h"
#endif

#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace tarnwick;

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

int consume(const QStringList& nodes, double seconds)
{
    std::vector<std::unique_ptr<test::TestConsumer>> receivers;
    for (const QString& node : nodes) {
        receivers.push_back(std::make_unique<test::TestConsumer>());
        if (!receivers.back()->linkTo(node.toUInt())) {
            std::fprintf(stderr, "consumer: cannot link to node %s\n", qPrintable(node));
            return 1;
        }
    }
    QThread::msleep(static_cast<unsigned long>(seconds * 1000));
    for (std::size_t i = 0; i < receivers.size(); ++i)
        std::printf("receiver %zu: %d frames\n", i, receivers[i]->frameCount());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    double seconds = 10;
    bool receivers = false;
    bool plainFace = false;
    QStringList consumeNodes;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = args[++i].toDouble();
        else if (args[i] == QLatin1String("--receivers"))
            receivers = true;
        else if (args[i] == QLatin1String("--plain-face"))
            plainFace = true;
        else if (args[i] == QLatin1String("--consume"))
            consumeNodes = args.mid(i + 1), i = args.size();
    }
    if (!consumeNodes.isEmpty()) return consume(consumeNodes, seconds);

    StillImage still{QUuid::createUuid(), QStringLiteral("Big Ben.png"),
                     QImage(builtInImagePath(BuiltInImage::bigBen, builtInBackdropsFolder()))
                         .convertToFormat(QImage::Format_ARGB32)};
    if (still.frame.isNull()) {
        std::fprintf(stderr, "the built-in pictures are missing\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    FeedLoop loop;
    FeedLoop::Frames frames;
#ifdef TARNWICK_HAVE_FACE
    FaceRenderer faceRenderer;
    frames.clockFace = [&] {
        ClockFace face;
        face.seconds = 36000 + clock.nsecsElapsed() / 1e9;
        return faceRenderer.render(face, QSize(1024, 1024));
    };
#else
    frames.clockFace = [] {
        QImage image(1024, 1024, QImage::Format_ARGB32);
        image.fill(Qt::white);
        return image;
    };
#endif
    QImage plain(1024, 1024, QImage::Format_ARGB32);
    plain.fill(QColor(40, 80, 120, 200));
    if (plainFace) frames.clockFace = [&plain] { return plain; };
    frames.image = &still;
    const auto sizes = FeedLoop::requestedSizes(true, true, true, &still);
    const auto onePass = [&] {
        frames.digitalTime = DigitalReadout::timeText(36000 + clock.nsecsElapsed() / 1e9);
        loop.pass(sizes, frames);
    };
    onePass();
    QStringList nodes;
    for (const VideoFeed feed : allCases<VideoFeed>()) {
        if (!loop.output(feed)) {
            std::fprintf(stderr, "feed %d could not start: is a PipeWire daemon running?\n",
                         static_cast<int>(feed));
            return 1;
        }
        nodes << QString::number(loop.output(feed)->nodeId());
    }

    QProcess consumer;
    if (receivers) {
        consumer.setProcessChannelMode(QProcess::ForwardedChannels);
        consumer.start(QCoreApplication::applicationFilePath(),
                       QStringList{QStringLiteral("--seconds"), QString::number(seconds + 3),
                                   QStringLiteral("--consume")} +
                           nodes);
        QElapsedTimer waited;
        waited.start();
        const auto allWatched = [&] {
            for (const VideoFeed feed : allCases<VideoFeed>())
                if (!loop.output(feed)->hasClients()) return false;
            return true;
        };
        while (!allWatched() && waited.elapsed() < 10000)
            app.processEvents(QEventLoop::AllEvents, 10);
        if (!allWatched()) {
            std::fprintf(stderr, "the receivers did not link\n");
            return 1;
        }
    }

    std::uint64_t sentBefore[3];
    for (const VideoFeed feed : allCases<VideoFeed>())
        sentBefore[static_cast<int>(feed)] = loop.output(feed)->framesSent();
    int passes = 0;
    const double cpuStart = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(33);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        onePass();
        ++passes;
        if (wall.elapsed() >= seconds * 1000) app.quit();
    });
    timer.start();
    app.exec();
    const double cpu = cpuSeconds() - cpuStart;
    const double elapsed = wall.nsecsElapsed() / 1e9;

    std::printf("%s, %.1f s, %d passes (%.1f per s)\n", receivers ? "one receiver per feed" : "no receivers",
                elapsed, passes, passes / elapsed);
    for (const VideoFeed feed : allCases<VideoFeed>()) {
        const std::string_view name = rawText(feed);
        std::printf("  %-14.*s %5llu frames sent\n", static_cast<int>(name.size()), name.data(),
                    static_cast<unsigned long long>(loop.output(feed)->framesSent() -
                                                    sentBefore[static_cast<int>(feed)]));
    }
    std::printf("  CPU %.2f s = %.1f %% of one core (this process, all threads)\n", cpu, 100 * cpu / elapsed);
    loop.stopAll();
    if (receivers) consumer.waitForFinished(10000);
    return 0;
}
