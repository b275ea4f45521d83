// Timecode in beside a real PipeWire daemon (scripts/with-pipewire): a second Tarnwick, run as its
// own program with its timecode on and its OSC listener open, sends "Tarnwick LTC"; the features
// here chase it. Live, the sender's face is the time of day (both in UTC), so the chasing face must
// read the time of day too; the sender's playback, speed, direction, jumps and pauses are driven
// over OSC as any remote would. How close the face comes (the ±1 ms budget) is measured by
// tarnwick-ltc-chase, not here: a face within a few milliseconds of the code is what is checked.
#include "EventLoop.h"
#include "Loopback.h"
#include "TestDay.h"
#include "controller/ClockFeatures.h"
#include "osc/OSCMessage.h"
#include "preferences/PreferencesStore.h"
#include "system/SystemTimeSource.h"
#include "timecode/TimecodeOutput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <chrono>
#include <cmath>
#include <string>

namespace tarnwick {
namespace {

constexpr int ioWaitMs = 15000;
const QString source = QStringLiteral("Tarnwick LTC");

bool waitUntil(const std::function<bool()>& condition, int ms = ioWaitMs)
{
    return test::waitUntil(condition, ms);
}

// The shorter signed way from b to a round the day.
double apart(double a, double b)
{
    double d = std::fmod(a - b, 86'400.0);
    if (d > 43'200) d -= 86'400;
    if (d < -43'200) d += 86'400;
    return d;
}

class Chase : public testing::Test {
protected:
    void SetUp() override
    {
        test::useUtc();
        QStandardPaths::setTestModeEnabled(true);
        f_ = std::make_unique<ClockFeatures>(store_, SystemTimeSource::shared());
        QObject::connect(&f_->hub, &ClockController::eventReported,
                         [this](ClockTime::Event e, double) { events_.push_back(e); });
        f_->hub.viewAppeared();
    }
    void TearDown() override
    {
        f_.reset();
        stopSender();
    }

    // The second program, sending LTC at `rate` and listening for OSC.
    void startSender(const char* rate = "25")
    {
        ASSERT_TRUE(home_.isValid());
        // Each start is a fresh install: a show the last start kept would bring its rate back.
        QDir(home_.filePath(QStringLiteral("state"))).removeRecursively();
        port_ = test::freeUdpPort();
        QDir(home_.path()).mkpath(QStringLiteral("config/Tarnwick"));
        QFile prefs(home_.filePath(QStringLiteral("config/Tarnwick/Tarnwick.conf")));
        ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
        prefs.write(
            QStringLiteral("[General]\ntimecodeEnabled=true\ntimecodeRate=%1\noscReceiveEnabled=true\n"
                           "oscListenPort=%2\n")
                .arg(QString::fromLatin1(rate))
                .arg(port_)
                .toUtf8());
        prefs.close();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home_.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        sender_.setProcessEnvironment(env);
        sender_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sender_.start(QStringLiteral(TARNWICK_PROGRAM), {QStringLiteral("--headless")});
        ASSERT_TRUE(sender_.waitForStarted(10'000));
        f_->chase.lookForSources();
        ASSERT_TRUE(waitUntil([&] {
            const auto list = f_->chase.sources();
            return std::any_of(list.begin(), list.end(), [](const auto& s) { return s.name == source; });
        })) << "the second program's \"Tarnwick LTC\" is listed";
        // Its OSC listener opens a little after start-up.
        test::spin(500);
    }
    void stopSender()
    {
        if (sender_.state() == QProcess::NotRunning) return;
        sender_.terminate();
        if (!sender_.waitForFinished(5'000)) sender_.kill();
        sender_.waitForFinished(5'000);
    }

    // A command to the sender, as a remote sends it.
    void tell(const std::string& line)
    {
        const auto message = OSCMessage::fromText(line);
        ASSERT_TRUE(message) << line;
        const auto packet = message->packet();
        QUdpSocket socket;
        socket.writeDatagram(reinterpret_cast<const char*>(packet.data()), qint64(packet.size()),
                             QHostAddress::LocalHost, quint16(port_));
        test::spin(50);
    }

    // Chasing the sender; true once locked.
    bool chase()
    {
        f_->chase.setSource(source);
        f_->chase.setEnabled(true);
        return waitUntil([&] { return f_->chase.status().startsWith(QStringLiteral("Chasing ")); });
    }

    double face() const { return f_->hub.currentReading().seconds; }
    static double timeOfDay() { return ClockTime::wallSeconds(SystemTimeSource::shared().wallNow()); }

    MemoryStore store_;
    std::unique_ptr<ClockFeatures> f_;
    std::vector<ClockTime::Event> events_;
    QTemporaryDir home_;
    QProcess sender_;
    int port_ = 0;
};

// Live, the sender's code is the time of day: chasing it, the face is in playback at 1x and reads
// the time of day, at every rate; the status names the rate, the source and the frame.
TEST_F(Chase, EachRateLocksAndTheFaceReadsTheCodesTime)
{
    for (const char* rate : {"24", "25", "29.97", "30"}) {
        SCOPED_TRACE(rate);
        startSender(rate);
        ASSERT_TRUE(chase()) << f_->chase.status().toStdString();
        const QString expected = QStringLiteral("Chasing %1 LTC from Tarnwick LTC — ")
                                     .arg(QString::fromLatin1(std::string_view(rate) == "29.97"
                                                                  ? "29.97 fps drop-frame"
                                                                  : (std::string(rate) + " fps").c_str()));
        EXPECT_TRUE(f_->chase.status().startsWith(expected)) << f_->chase.status().toStdString();
        EXPECT_FALSE(f_->hub.clock().isLive());
        test::spin(300);
        EXPECT_EQ(f_->hub.clock().speed, 1.0);
        EXPECT_EQ(f_->hub.clock().direction, Direction::forward);
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(apart(face(), timeOfDay()), 0, 0.005);
            test::spin(97);
        }
        EXPECT_EQ(std::count(events_.begin(), events_.end(), ClockTime::Event::started), 1)
            << "started on lock";
        f_->chase.setEnabled(false);
        EXPECT_EQ(f_->chase.status(), QString());
        stopSender();
        events_.clear();
    }
}

// 2x and reverse from a playback the sender runs; a jump of the sender is a jump of the face.
TEST_F(Chase, SpeedDirectionAndJumpsFollowTheCode)
{
    startSender();
    tell("/clock/start/time \"10:00:00\"");
    tell("/clock/multiplier 2");
    tell("/clock/start");
    ASSERT_TRUE(chase());
    test::spin(600);
    // Face seconds per real second over two seconds (a reverse sender's labels, the frame its face
    // is in at each frame's start, may skip or repeat one now and then).
    const auto travelled = [&] {
        const Instant from = SystemTimeSource::shared().now();
        const double before = face();
        test::spin(2'000);
        const double moved = apart(face(), before);
        return moved / elapsedSeconds(from, SystemTimeSource::shared().now());
    };
    EXPECT_NEAR(f_->hub.clock().speed, 2, 0.05);
    EXPECT_NEAR(travelled(), 2, 0.1);

    tell("/clock/multiplier 1");
    tell("/clock/direction reverse");
    tell("/clock/start");
    ASSERT_TRUE(waitUntil([&] { return f_->hub.clock().direction == Direction::reverse; }));
    test::spin(600);
    EXPECT_NEAR(travelled(), -1, 0.05)
        << "speed " << f_->hub.clock().speed << " " << f_->chase.status().toStdString();

    tell("/clock/direction forward");
    tell("/clock/start");
    test::spin(600);
    events_.clear();
    tell("/clock/start/time \"15:30:00\"");
    tell("/clock/start");
    ASSERT_TRUE(waitUntil([&] { return std::abs(apart(face(), 55'800)) < 5; }));
    EXPECT_EQ(events_, std::vector<ClockTime::Event>{ClockTime::Event::started}) << "reported like Set Time";
    EXPECT_TRUE(f_->chase.enabled());
}

// Timed messages fire when the chased face passes their times, as in any playback; a jump of the
// code fires none of the times it jumps over.
TEST_F(Chase, TimedMessagesFireAtTheirTimecodeTimesAndNotAcrossAJump)
{
    QUdpSocket sink;
    ASSERT_TRUE(sink.bind(QHostAddress::LocalHost, 0));
    f_->osc.setDestinationHost(QStringLiteral("127.0.0.1"));
    f_->osc.setDestinationPort(QString::number(sink.localPort()));
    f_->osc.setSendEnabled(true);
    for (const auto& [seconds, command] : {std::pair{36'002, "/at/two"}, {43'200, "/jumped/over"}}) {
        f_->timed.setScheduleTime(TimeFields::fromSeconds(seconds));
        f_->timed.setScheduleCommand(QString::fromUtf8(command));
        f_->timed.add();
    }
    std::vector<std::pair<std::string, double>> fired; // each with the face when it left
    QObject::connect(&f_->osc, &OSCLink::messageSent, [&](const OSCMessage& m, bool) {
        if (m.address.rfind("/clock/event", 0) != 0) fired.emplace_back(m.address, face());
    });

    startSender();
    tell("/clock/start/time \"10:00:00\"");
    tell("/clock/start");
    ASSERT_TRUE(chase());
    ASSERT_TRUE(waitUntil([&] { return !fired.empty(); }, 4'000));
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].first, "/at/two");
    EXPECT_GE(fired[0].second, 36'002 - 0.001);
    EXPECT_LT(fired[0].second, 36'002.03) << "within a step of the engine";

    tell("/clock/start/time \"15:30:00\"");
    tell("/clock/start");
    ASSERT_TRUE(waitUntil([&] { return std::abs(apart(face(), 55'800)) < 5; }));
    test::spin(500);
    EXPECT_EQ(fired.size(), 1u) << "nothing across the jump";
}

// The code stops: the face runs on for the freewheel time, then holds ("paused"); the code back,
// it locks again ("started").
TEST_F(Chase, TheCodeStoppingFreewheelsThenHoldsAndReturningLocks)
{
    startSender();
    f_->chase.setFreewheel(0.5);
    tell("/clock/start/time \"10:00:00\"");
    tell("/clock/start");
    ASSERT_TRUE(chase());
    test::spin(300);
    events_.clear();
    tell("/clock/stop");
    ASSERT_TRUE(waitUntil([&] { return f_->chase.status() == QStringLiteral("Freewheeling"); }, 3'000));
    EXPECT_FALSE(f_->hub.currentReading().isPaused);
    ASSERT_TRUE(waitUntil([&] { return f_->chase.status() == QStringLiteral("No timecode on Tarnwick LTC"); },
                          3'000));
    EXPECT_TRUE(f_->hub.currentReading().isPaused);
    EXPECT_EQ(events_, std::vector<ClockTime::Event>{ClockTime::Event::paused});
    const double held = face();
    test::spin(300);
    EXPECT_EQ(face(), held);

    // The sender runs on from 10:00:00 when it hears the command; how soon the face locks depends
    // on the machine, so the face is held to what the sender can have run since then.
    const auto resumed = std::chrono::steady_clock::now();
    tell("/clock/start");
    ASSERT_TRUE(waitUntil([&] { return f_->chase.status().startsWith(QStringLiteral("Chasing ")); }, 3'000));
    EXPECT_EQ(events_, (std::vector<ClockTime::Event>{ClockTime::Event::paused, ClockTime::Event::started}));
    test::spin(200);
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - resumed).count();
    EXPECT_GT(apart(face(), 36'000), 0.15) << "running again";
    EXPECT_LT(apart(face(), 36'000), ran + 0.05);
}

// The ways chasing ends: the source goes away, or the clock is set by hand.
TEST_F(Chase, EndsWhenTheSourceGoesOrTheClockIsSetByHand)
{
    startSender();
    ASSERT_TRUE(chase());
    f_->hub.setMode(true);
    EXPECT_FALSE(f_->chase.enabled());
    EXPECT_EQ(f_->chase.status(), QStringLiteral("Chasing stopped: the clock was set by hand."));
    EXPECT_TRUE(f_->hub.clock().isLive());

    // With this program's own "Tarnwick LTC" beside the other's: the other one is chased, and its
    // going away leaves this program's streams alone.
    f_->timecode.setEnabled(true);
    const LtcSource* sending = f_->timecode.output().source();
    ASSERT_NE(sending, nullptr);
    ASSERT_TRUE(chase());
    stopSender();
    ASSERT_TRUE(waitUntil([&] { return !f_->chase.enabled(); }));
    EXPECT_EQ(f_->chase.status(), QStringLiteral("Tarnwick LTC went away; chasing stopped."));
    test::spin(500);
    EXPECT_EQ(f_->timecode.output().source(), sending) << "not made again";
    EXPECT_EQ(f_->timecode.status(), QStringLiteral("Sending 25 fps LTC"));
}

// This program's own "Tarnwick LTC" is not chased; nor listed.
TEST_F(Chase, ItsOwnTimecodeIsRefused)
{
    f_->timecode.setEnabled(true);
    ASSERT_TRUE(waitUntil(
        [&] { return f_->timecode.output().source() && f_->timecode.output().source()->isReady(); }));
    f_->chase.setSource(source);
    f_->chase.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return f_->chase.status().startsWith(QStringLiteral("Tarnwick cannot")); }))
        << f_->chase.status().toStdString();
    f_->chase.lookForSources();
    test::spin(300);
    const auto list = f_->chase.sources();
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const auto& s) { return s.name == source; }));
    EXPECT_TRUE(f_->hub.clock().isLive());
}

} // namespace
} // namespace tarnwick
