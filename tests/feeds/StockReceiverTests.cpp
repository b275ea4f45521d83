// The real program's feeds as users receive them: GStreamer's stock pipewiresrc, linked by the
// session manager (scripts/with-pipewire runs WirePlumber beside the daemon), exactly as the
// README tells users to run it. Frames are read raw from fdsink and checked byte for byte where
// the picture is known.
#include "EventLoop.h"
#include "feeds/BuiltInImage.h"
#include "feeds/DigitalFeedFrame.h"
#include "feeds/StillImage.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

namespace tarnwick {
namespace {

constexpr int ioWaitMs = 20000;

// The program, headless, with the three feeds switched on and a still picture stored.
class ProgramWithFeeds : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        QDir().mkpath(home_.filePath("config/Tarnwick"));
        QFile prefs(home_.filePath("config/Tarnwick/Tarnwick.conf"));
        ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
        prefs.write("[General]\nsyphonEnabled=true\nsyphonDigitalEnabled=true\nsyphonImageEnabled=true\n"
                    "automaticallyCheckForMacUpdates=false\n");
        prefs.close();
        const QByteArray savedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", home_.filePath("data").toUtf8());
        still_ = StillImage::loadPreset(BuiltInImage::bigBen);
        qputenv("XDG_DATA_HOME", savedData);

        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        env.insert("XDG_DATA_HOME", home_.filePath("data"));
        env.insert("XDG_STATE_HOME", home_.filePath("state"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program_.setProcessEnvironment(env);
        program_.setStandardOutputFile(QProcess::nullDevice());
        program_.start(TARNWICK_PROGRAM, {"--headless"});
        ASSERT_TRUE(program_.waitForStarted(10000));
        // A receiver whose target is not there yet is turned away by the session manager.
        ASSERT_TRUE(test::waitUntil([] { return feedsAnnounced(); }, ioWaitMs)) << "the feeds never appeared";
    }

    static bool feedsAnnounced()
    {
        QProcess cli;
        cli.start("pw-cli", {"ls", "Node"});
        if (!cli.waitForFinished(5000)) return false;
        const QString nodes = QString::fromUtf8(cli.readAllStandardOutput());
        for (const char* feed : {"Clock Face", "Digital Clock", "Image"})
            if (!nodes.contains(QStringLiteral("node.name = \"%1\"").arg(QLatin1String(feed)))) return false;
        return true;
    }
    void TearDown() override
    {
        program_.terminate();
        if (!program_.waitForFinished(10000)) program_.kill();
        program_.waitForFinished(5000);
    }

    QTemporaryDir home_;
    std::optional<StillImage> still_;
    QProcess program_;
};

// One stock receiver, gst-launch-1.0 as the README shows it. Either it writes `count` raw BGRA
// frames to its standard output and ends (to check the bytes), or it runs until killed and
// reports each frame through fakesink's messages (to count them without moving the pixels
// through a pipe, which would slow the receiver rather than the feed).
class Receiver {
public:
    static std::unique_ptr<Receiver> frames(const QString& feed, int count)
    {
        return std::unique_ptr<Receiver>(new Receiver({"-q", "pipewiresrc", "target-object=" + feed,
                                                       "num-buffers=" + QString::number(count), "!",
                                                       "video/x-raw,format=BGRA", "!", "fdsink", "fd=1"}));
    }
    static std::unique_ptr<Receiver> counting(const QString& feed)
    {
        return std::unique_ptr<Receiver>(
            new Receiver({"-v", "pipewiresrc", "target-object=" + feed, "!", "video/x-raw,format=BGRA", "!",
                          "fakesink", "silent=false"}));
    }
    ~Receiver() { kill(); }
    bool started() { return process_.waitForStarted(10000); }

    // The raw frames of a receiver made by frames(), once it has ended.
    std::optional<QByteArray> output()
    {
        QByteArray out;
        const bool ended = test::waitUntil(
            [&] {
                out += process_.readAllStandardOutput();
                return process_.state() == QProcess::NotRunning;
            },
            ioWaitMs);
        out += process_.readAllStandardOutput();
        if (!ended) return std::nullopt;
        return out;
    }
    // Waits until `count` frames in all have been reported.
    bool waitForFrames(int count)
    {
        return test::waitUntil(
            [&] {
                poll();
                return frames_ >= count;
            },
            ioWaitMs);
    }
    // Frames per second over `seconds` of receiving.
    double rateOver(double seconds)
    {
        poll();
        const int before = frames_;
        QElapsedTimer timer;
        timer.start();
        test::spin(int(seconds * 1000));
        poll();
        return (frames_ - before) / (timer.nsecsElapsed() / 1e9);
    }
    void kill()
    {
        if (process_.state() == QProcess::NotRunning) return;
        ::kill(pid_t(process_.processId()), SIGKILL);
        process_.waitForFinished(5000);
    }

private:
    explicit Receiver(const QStringList& arguments)
    {
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start("gst-launch-1.0", arguments);
    }
    void poll()
    {
        pending_ += process_.readAllStandardOutput();
        const qsizetype end = pending_.lastIndexOf('\n') + 1;
        frames_ += int(pending_.left(end).count("chain"));
        pending_.remove(0, end);
    }

    QProcess process_;
    QByteArray pending_;
    int frames_ = 0;
};

QByteArray bgraBytes(const QImage& straight)
{
    const QImage image = straight.convertToFormat(QImage::Format_ARGB32);
    return QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
}

TEST_F(ProgramWithFeeds, StockReceiversGetEveryFeedAtItsRate)
{
    // The still picture: exactly its pixels, once a second.
    auto image = Receiver::frames("Image", 2);
    ASSERT_TRUE(image->started()) << "gst-launch-1.0 is needed (package gstreamer1.0-tools)";
    const auto stillFrames = image->output();
    ASSERT_TRUE(stillFrames) << "no frames from the Image feed";
    EXPECT_EQ(*stillFrames, bgraBytes(still_->frame) + bgraBytes(still_->frame));
    auto imageRate = Receiver::counting("Image");
    ASSERT_TRUE(imageRate->waitForFrames(1));
    EXPECT_NEAR(imageRate->rateOver(4), 1.0, 0.3);
    imageRate.reset();

    // The readout: the live time of day, drawn as the feed draws it.
    auto digital = Receiver::frames("Digital Clock", 1);
    ASSERT_TRUE(digital->started());
    const auto shown = digital->output();
    ASSERT_TRUE(shown) << "no frame from the Digital Clock feed";
    ASSERT_EQ(shown->size(), 1024 * 256 * 4);
    bool matched = false;
    DigitalFeedFrame readout;
    const QDateTime now = QDateTime::currentDateTime();
    for (int offset = -3; offset <= 1 && !matched; ++offset) {
        const QString text = now.addSecs(offset).time().toString("HH:mm:ss");
        matched = *shown == bgraBytes(*readout.render(text).picture);
    }
    EXPECT_TRUE(matched) << "the readout shows none of the last few seconds";
    auto digitalRate = Receiver::counting("Digital Clock");
    ASSERT_TRUE(digitalRate->waitForFrames(1));
    EXPECT_NEAR(digitalRate->rateOver(3), 30, 4);
    digitalRate.reset();

    // The face: 1024 × 1024, transparent in the corners, the opaque face in the middle.
    auto face = Receiver::frames("Clock Face", 1);
    ASSERT_TRUE(face->started());
    const auto frame = face->output();
    ASSERT_TRUE(frame) << "no frame from the Clock Face feed";
    ASSERT_EQ(frame->size(), 1024 * 1024 * 4);
    const auto alphaAt = [&](int x, int y) { return quint8((*frame)[(qsizetype(y) * 1024 + x) * 4 + 3]); };
    EXPECT_EQ(alphaAt(2, 2), 0);
    EXPECT_EQ(alphaAt(1021, 1021), 0);
    EXPECT_EQ(alphaAt(512, 200), 255);
    EXPECT_EQ(alphaAt(300, 512), 255);
    auto faceRate = Receiver::counting("Clock Face");
    ASSERT_TRUE(faceRate->waitForFrames(1));
    EXPECT_NEAR(faceRate->rateOver(3), 30, 4);
}

// A receiver killed mid-stream must never stop the feed for the next ones.
TEST_F(ProgramWithFeeds, AfterFiveKilledReceiversTheSixthGetsTheFullRate)
{
    for (int i = 0; i < 5; ++i) {
        auto killed = Receiver::counting("Clock Face");
        ASSERT_TRUE(killed->started());
        ASSERT_TRUE(killed->waitForFrames(10)) << "receiver " << i << " got no frames";
        killed->kill();
    }
    auto sixth = Receiver::counting("Clock Face");
    ASSERT_TRUE(sixth->started());
    ASSERT_TRUE(sixth->waitForFrames(1)) << "the sixth receiver got no frames";
    EXPECT_NEAR(sixth->rateOver(3), 30, 4);
}

} // namespace
} // namespace tarnwick
