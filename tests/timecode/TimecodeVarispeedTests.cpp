// Chasing a varispeed source beside a real PipeWire daemon (scripts/with-pipewire): the tests'
// own player (tarnwick-ltc-player, a program of its own) plays libltc-encoded LTC whose frames are
// stretched or squeezed with the speed, as a tape machine or a DAW in varispeed sends them, and
// whose time is known at every sample. The features here chase it; the face must run at the
// code's speed and read the code's time, and everything the face drives must follow: the
// program's own timecode out, the web view's course and the video feeds.
#include "EventLoop.h"
#include "LtcPlayerProcess.h"
#include "LtcRecorder.h"
#include "TestConsumer.h"
#include "TestDay.h"
#include "controller/ClockFeatures.h"
#include "controller/TimeFields.h"
#include "feeds/DigitalFeedFrame.h"
#include "feeds/VideoFeed.h"
#include "preferences/PreferencesStore.h"
#include "system/SystemTimeSource.h"
#include "timecode/Timecode.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QWebSocket>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

using json = nlohmann::json;

constexpr int ioWaitMs = 15000;
const QString playerNode = QString::fromLatin1(test::LtcPlayerProcess::nodeName);

// The shorter signed way from b to a round the day.
double apart(double a, double b)
{
    double d = std::fmod(a - b, 86'400.0);
    if (d > 43'200) d -= 86'400;
    if (d < -43'200) d += 86'400;
    return d;
}

Instant now()
{
    return SystemTimeSource::shared().now();
}

quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

using test::LtcPlayerProcess;

class Varispeed : public testing::Test {
protected:
    void SetUp() override
    {
        test::useUtc();
        QStandardPaths::setTestModeEnabled(true);
        store_.setValue(QStringLiteral("webViewPort"), qint64(webPort_));
        f_ = std::make_unique<ClockFeatures>(store_, SystemTimeSource::shared());
        f_->hub.viewAppeared();
    }
    void TearDown() override
    {
        f_.reset();
        player_.stop();
    }

    // Plays `setup` and chases it; true once locked.
    bool play(const LtcPlayerProcess::Setup& setup)
    {
        if (!player_.start(setup)) return false;
        f_->chase.lookForSources();
        f_->chase.setSource(playerNode);
        f_->chase.setEnabled(true);
        return test::waitUntil([&] { return f_->chase.status().startsWith(QStringLiteral("Chasing ")); },
                               ioWaitMs);
    }

    // The face and the code at one instant.
    std::pair<double, double> faceAndCode()
    {
        const Instant at = now();
        const double face = f_->hub.clock().reading(at, SystemTimeSource::shared().wallNow()).seconds;
        return {face, player_.codeAt(at).value_or(-1)};
    }

    const quint16 webPort_ = freeTcpPort();
    MemoryStore store_;
    std::unique_ptr<ClockFeatures> f_;
    LtcPlayerProcess player_{QStringLiteral(TARNWICK_LTC_PLAYER)};
};

// At each rate and speed the face runs at the code's speed, in its direction, and reads its time
// within a frame; the rate is recognised from the signal. Drop-frame starts just before a minute
// whose first two labels are skipped: the labels cross it before the face is compared, so a label
// after the skip taken for the wrong frame would leave the face two frames off.
TEST_F(Varispeed, TheFaceRunsAtTheCodesSpeedAndReadsItsTime)
{
    const struct {
        LtcPlayerProcess::Setup setup;
        const char* status;
    } cases[] = {
        {{"25", 0.5, false, "10:00:00:20"}, "Chasing 25 fps LTC from Test LTC"},
        {{"24", 2, false, "10:00:00:20"}, "Chasing 24 fps LTC from Test LTC"},
        {{"29.97", 2, false, "10:00:58;10"}, "Chasing 29.97 fps drop-frame LTC from Test LTC"},
        {{"30", 0.5, false, "10:00:00:25"}, "Chasing 30 fps LTC from Test LTC"},
        {{"25", 1, true, "10:00:10:00"}, "Chasing 25 fps LTC from Test LTC"},
    };
    for (const auto& c : cases) {
        const auto& s = c.setup;
        SCOPED_TRACE(testing::Message()
                     << s.rate << " fps at " << s.speed << (s.reverse ? "x reverse" : "x"));
        ASSERT_TRUE(play(s)) << f_->chase.status().toStdString();
        // The rate settles once the frame numbers start again at 0.
        EXPECT_TRUE(test::waitUntil(
            [&] { return f_->chase.status().startsWith(QString::fromUtf8(c.status)); }, 4'000))
            << f_->chase.status().toStdString();
        // The speed is measured over a second of frames.
        test::spin(1'200);
        EXPECT_NEAR(f_->hub.clock().speed, s.speed, 0.01 * s.speed);
        EXPECT_EQ(f_->hub.clock().direction, s.reverse ? Direction::reverse : Direction::forward);

        const double frame = 1 / player_.framesPerSecond();
        const auto [face0, code0] = faceAndCode();
        const Instant from = now();
        double worst = 0;
        for (int i = 0; i < 20; ++i) {
            test::spin(97);
            const auto [face, code] = faceAndCode();
            worst = std::max(worst, std::fabs(apart(face, code)));
        }
        EXPECT_LT(worst, frame) << "the face stays within a frame of the code";
        const auto [face1, code1] = faceAndCode();
        const double travelled = apart(face1, face0) / elapsedSeconds(from, now());
        EXPECT_NEAR(travelled, (s.reverse ? -1 : 1) * s.speed, 0.02 * s.speed);
        EXPECT_NEAR(apart(code1, code0) / elapsedSeconds(from, now()), travelled, 0.02 * s.speed)
            << "the player ran at its speed";

        f_->chase.setEnabled(false);
        player_.stop();
        ASSERT_TRUE(test::waitUntil(
            [&] {
                f_->chase.lookForSources();
                test::spin(100);
                const auto list = f_->chase.sources();
                return std::none_of(list.begin(), list.end(),
                                    [](const auto& x) { return x.name == playerNode; });
            },
            ioWaitMs));
    }
}

// The bytes a receiver sees of a straight-alpha picture, top row first.
QByteArray bytesOf(const QImage& straight)
{
    QByteArray out;
    for (int y = 0; y < straight.height(); ++y)
        out.append(reinterpret_cast<const char*>(straight.constScanLine(y)), straight.width() * 4);
    return out;
}

// The program's own "Tarnwick LTC", recorded as another program records it, carries the chased
// time: at 1x each frame begins where the code is, away from 1x it names the frame the face is in.
TEST_F(Varispeed, TheTimecodeOutCarriesTheChasedTime)
{
    f_->timecode.setEnabled(true);
    for (const double speed : {1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << speed << "x");
        ASSERT_TRUE(play({"25", speed, false, "11:00:00:00"})) << f_->chase.status().toStdString();
        test::spin(1'200);
        test::LtcRecorder recorder;
        ASSERT_TRUE(recorder.linkTo("Tarnwick LTC"));
        ASSERT_TRUE(test::waitUntil([&] { return recorder.sampleCount() > 48'000 * 2; }, ioWaitMs));
        recorder.unlink();
        const auto frames = recorder.decode(25);
        ASSERT_GT(frames.size(), 40u);
        // The output carries the face's frame at its normal length: at 2x each names the frame the
        // face is in at its start, so its label is up to a frame behind the code.
        const double allowed = speed == 1 ? 0.002 : 1 / 25.0 + 0.002;
        double worst = 0;
        std::size_t compared = 0;
        for (const auto& fr : frames) {
            if (fr.afterGap) continue;
            const auto ofDay = frameOfTimecode(fr.label, TimecodeRate::fps25);
            ASSERT_TRUE(ofDay);
            const auto code = player_.codeAt(fr.start);
            ASSERT_TRUE(code);
            worst = std::max(worst, std::fabs(apart(secondsOfFrame(*ofDay, TimecodeRate::fps25), *code)));
            ++compared;
        }
        EXPECT_GT(compared, 40u);
        EXPECT_LT(worst, allowed) << "the label against the code at the frame's start (s)";
        f_->chase.setEnabled(false);
        player_.stop();
        test::spin(300);
    }
}

// The web view's viewers are told the clock plays at the code's speed from the chased reading;
// when the code stops they are told it holds.
TEST_F(Varispeed, TheWebViewShowsTheChasedCourse)
{
    f_->web.setEnabled(true);
    ASSERT_TRUE(f_->web.serving()) << f_->web.status().toStdString();
    struct Received {
        json message;
        Instant at;
    };
    std::vector<Received> states;
    QWebSocket viewer;
    QObject::connect(&viewer, &QWebSocket::textMessageReceived, [&](const QString& text) {
        const json m = json::parse(text.toStdString());
        if (m["type"] == "state") states.push_back({m, now()});
    });
    viewer.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/clock").arg(webPort_)));
    ASSERT_TRUE(test::waitUntil([&] { return !states.empty(); }, ioWaitMs));

    f_->chase.setFreewheel(0);
    ASSERT_TRUE(play({"25", 2, false, "12:00:00:00"})) << f_->chase.status().toStdString();
    test::spin(1'500);
    // The reading a message gives at the moment it arrived: its last piece begun by then.
    const auto readingOf = [](const Received& r) {
        const json& pieces = r.message["pieces"];
        const double sent = r.message["sent"];
        json piece = pieces[0];
        for (const json& p : pieces)
            if (double(p["t"]) <= sent) piece = p;
        return std::pair{double(piece["s"]) + double(piece["r"]) * (sent - double(piece["t"])) / 1000,
                         double(piece["r"])};
    };
    ASSERT_FALSE(states.empty());
    const auto [playing, rate] = readingOf(states.back());
    EXPECT_NEAR(rate, 2, 0.02);
    // Sent when the course last changed: read on from then at the rate it names, it is still
    // where the code is.
    const Instant at = now();
    const double onToNow = playing + rate * elapsedSeconds(states.back().at, at);
    EXPECT_LT(std::fabs(apart(onToNow, *player_.codeAt(at))), 2 / 25.0);

    const std::size_t before = states.size();
    player_.tell("stop");
    ASSERT_TRUE(test::waitUntil([&] { return f_->chase.status().startsWith(QStringLiteral("No timecode")); },
                                ioWaitMs));
    ASSERT_TRUE(test::waitUntil(
        [&] { return states.size() > before && readingOf(states.back()).second == 0; }, ioWaitMs));
    EXPECT_NEAR(apart(readingOf(states.back()).first, f_->hub.currentReading().seconds), 0, 0.001)
        << "the held reading";
    EXPECT_TRUE(f_->hub.currentReading().isPaused);
}

// The digital readout feed shows the chased time as the code runs, and holds when it holds.
TEST_F(Varispeed, TheReadoutFeedFollowsTheCode)
{
    test::TestConsumer watcher;
    ASSERT_TRUE(watcher.isConnected()) << "no PipeWire daemon: run under scripts/with-pipewire";
    f_->feeds.setEnabled(VideoFeed::digital, true);
    ASSERT_TRUE(test::waitUntil([&] { return watcher.nodeNamed("Digital Clock").has_value(); }, ioWaitMs));
    test::TestConsumer digital;
    ASSERT_TRUE(digital.linkTo(*watcher.nodeNamed("Digital Clock")));

    f_->chase.setFreewheel(0);
    ASSERT_TRUE(play({"25", 2, false, "13:00:00:00"})) << f_->chase.status().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return digital.frameCount() > 0; }, ioWaitMs));
    const double from = *player_.codeAt(now());

    // What the readout shows for each second the code runs through, and the seconds seen, in order.
    DigitalFeedFrame readout;
    std::vector<std::pair<QByteArray, int>> texts;
    for (int second = int(from) - 1; second <= int(from) + 6; ++second)
        texts.emplace_back(bytesOf(*readout.render(TimeFields::timeText(second)).picture), second);
    const auto shown = [&]() -> std::optional<int> {
        const auto frame = digital.lastFrame();
        if (!frame) return std::nullopt;
        for (const auto& [bytes, second] : texts)
            if (bytes == frame->bytes) return second;
        return std::nullopt;
    };
    std::vector<int> seen;
    for (int i = 0; i < 25; ++i) {
        test::spin(80);
        const auto second = shown();
        ASSERT_TRUE(second) << "a frame showing a second the code runs through";
        if (seen.empty() || seen.back() != *second) seen.push_back(*second);
    }
    // One second after another, as far as the code ran: its time comes from what the player
    // played as the graph took it (a graph clocked by a video feed takes audio at its own pace).
    const double to = *player_.codeAt(now());
    ASSERT_GE(seen.size(), 2u);
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], seen[i - 1] + 1);
    EXPECT_LE(std::abs(seen.front() - int(from)), 1);
    EXPECT_LE(std::abs(seen.back() - int(to)), 1);
    EXPECT_GE(to - from, 2) << "the code ran on for a while";

    player_.tell("stop");
    ASSERT_TRUE(test::waitUntil([&] { return f_->chase.status().startsWith(QStringLiteral("No timecode")); },
                                ioWaitMs));
    test::spin(300);
    const auto held = digital.lastFrame();
    ASSERT_TRUE(held);
    const int frames = digital.frameCount();
    test::spin(1'500);
    EXPECT_GT(digital.frameCount(), frames) << "still sending";
    EXPECT_EQ(digital.lastFrame()->bytes, held->bytes) << "and holding";
    EXPECT_EQ(held->bytes,
              bytesOf(*readout.render(TimeFields::timeText(f_->hub.currentReading().seconds)).picture));
}

} // namespace
} // namespace tarnwick
