// Timecode out beside a real PipeWire daemon (started by scripts/with-pipewire): the controller
// sends, a recorder of the tests' own records the "Tarnwick LTC" node with the graph time of every
// sample, and libltc's decoder reads the recording back.
//
// The audio runs in real time, so the clock is a manual time source set to the real clocks just
// before each operation: the face time at any instant the graph names is then the clock's own
// reading at that instant, known exactly. Nothing here measures how close the frames come to the
// face (that is tarnwick-ltc-accuracy's job); a frame must name the face time at its first sample
// to within half a frame, the frame it belongs to.
#include "EventLoop.h"
#include "LtcRecorder.h"
#include "PrivateDaemon.h"
#include "TestDay.h"
#include "controller/ClockFeatures.h"
#include "preferences/PreferencesStore.h"
#include "system/SystemTimeSource.h"
#include "timecode/LtcInput.h"
#include "timecode/TimecodeOutput.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <string>

namespace tarnwick {
namespace {

constexpr int ioWaitMs = 15000;
const std::string nodeName = LtcSource::nodeName;
// How long after an operation frames may still carry the time from before it: the buffer of the
// graph cycle under way was filled before the operation (a quantum, 21 ms at 1,024 samples), and
// a busy machine delays the hand-over a little more.
constexpr double settle = 0.08;
constexpr double jitter = 0.008;

bool waitUntil(const std::function<bool()>& condition)
{
    return test::waitUntil(condition, ioWaitMs);
}

std::string text(const test::LtcRecorder::Frame& f, TimecodeRate rate)
{
    return timecodeText(f.label, rate);
}

// The labels of a run of frames, for failure messages; "(gap)" marks one next to samples lost.
std::string labels(const std::vector<test::LtcRecorder::Frame>& frames, TimecodeRate rate)
{
    std::string all;
    for (const auto& f : frames)
        all += text(f, rate) + (f.afterGap ? "(gap) " : " ");
    return all;
}

class TimecodeOut : public testing::Test {
protected:
    void SetUp() override
    {
        test::useUtc();
        QStandardPaths::setTestModeEnabled(true);
        time_ = std::make_unique<ManualTimeSource>(Instant{}, WallDate{});
        sync();
        f_ = std::make_unique<ClockFeatures>(store_, *time_);
        c_ = &f_->hub;
        c_->viewAppeared();
    }
    void TearDown() override
    {
        f_.reset();
        // The next case links a recorder of its own to the node of this name: the daemon must have
        // removed this case's node first, or the link can go to the one on its way out.
        EXPECT_TRUE(waitUntil([&] { return !recorder_.nodeNamed(nodeName).has_value(); }));
    }

    // The manual clocks to the real ones: operations from here on happen now.
    void sync()
    {
        const auto& real = SystemTimeSource::shared();
        time_->set(real.now(), real.wallNow());
    }

    // Timecode on at a rate and level, the recorder linked to the node, and samples arriving.
    void sendAndRecord(TimecodeRate rate, double level = -18)
    {
        ASSERT_NO_FATAL_FAILURE(sendAndLink(rate, level));
        ASSERT_TRUE(waitUntil([&] { return recorder_.sampleCount() > 4'800; })) << "no samples arrive";
    }
    void sendAndLink(TimecodeRate rate, double level = -18)
    {
        ASSERT_TRUE(recorder_.isConnected()) << "no PipeWire daemon: run under scripts/with-pipewire";
        f_->timecode.setRate(rate);
        f_->timecode.setLevel(level);
        f_->timecode.setEnabled(true);
        ASSERT_EQ(f_->timecode.status(),
                  QStringLiteral("Sending %1 LTC").arg(QString::fromUtf8(rateLabel(rate).data())));
        const LtcSource* source = f_->timecode.output().source();
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(waitUntil([&] { return recorder_.nodeNamed(nodeName).has_value(); }));
        ASSERT_TRUE(recorder_.linkTo(nodeName));
    }

    // Playback from `start` (whole seconds) at a speed, from now.
    void restart(std::int64_t start, double speed = 1)
    {
        sync();
        c_->restartPlayback(start, speed);
        sinceOperation_ = time_->now();
        recorder_.clear();
    }

    // Lets `seconds` of audio pass, with the Qt loop running (the controller's passes).
    void record(double seconds)
    {
        const std::size_t until = recorder_.sampleCount() + std::size_t(seconds * 48'000);
        ASSERT_TRUE(waitUntil([&] { return recorder_.sampleCount() >= until; }));
    }

    // The face time at an instant, by the clock's own reading.
    double faceAt(Instant t) const
    {
        const WallDate date =
            time_->wallNow() + std::chrono::nanoseconds(t.nanoseconds - time_->now().nanoseconds);
        return c_->clock().reading(t, date).seconds;
    }

    // The frames decoded since the last operation, each checked against the face time at its
    // first sample. At 1x forward a frame begins on its own time, to within half a frame; at other
    // speeds and in reverse that time lies in the frame it names.
    std::vector<test::LtcRecorder::Frame> frames(TimecodeRate rate, bool onTheBeat = true)
    {
        std::vector<test::LtcRecorder::Frame> found;
        for (const auto& f : recorder_.decode(framesPerSecond(rate))) {
            if (f.start < plusSeconds(sinceOperation_, settle)) continue;
            const auto frame = frameOfTimecode(f.label, rate);
            if (f.afterGap) {
                // Samples are missing around it: kept to break the run (see expectConsecutive)
                // unless garbled, but not what was sent.
                if (frame) found.push_back(f);
                continue;
            }
            EXPECT_TRUE(frame.has_value()) << text(f, rate) << " is no label of this rate";
            if (!frame) continue;
            double error = faceAt(f.start) - secondsOfFrame(*frame, rate);
            error -= 86'400 * std::round(error / 86'400);
            const double length = 1 / framesPerSecond(rate);
            if (onTheBeat) {
                EXPECT_LT(std::fabs(error), length / 2)
                    << text(f, rate) << " is sent at face time " << faceAt(f.start);
            } else {
                // Frames here keep the sample grid, so the wake-up jitter of a busy machine's graph
                // moves them a few milliseconds against the face.
                EXPECT_GE(error, -jitter) << text(f, rate) << " is sent at face time " << faceAt(f.start);
                EXPECT_LT(error, length + jitter)
                    << text(f, rate) << " is sent at face time " << faceAt(f.start);
            }
            EXPECT_EQ(f.dropFrame, isDropFrame(rate)) << text(f, rate);
            found.push_back(f);
        }
        return found;
    }

    // Playback at 1x from `start` for 1.3 s, heard across the end of `last` (the last frame of a
    // minute or of the day). Recorded again, up to three times, when that moment fell in a gap of
    // the recording: a busy machine can lose a whole second of it.
    std::vector<test::LtcRecorder::Frame> recordAcross(std::int64_t start, TimecodeRate rate,
                                                       const Timecode& last)
    {
        std::vector<test::LtcRecorder::Frame> got;
        for (int attempt = 0; attempt < 3; ++attempt) {
            restart(start);
            record(1.3);
            got = frames(rate);
            const auto it =
                std::find_if(got.begin(), got.end(), [&](const auto& f) { return f.label == last; });
            const bool heard = it != got.end() && it + 1 != got.end() && !(it + 1)->afterGap;
            if (heard || std::none_of(got.begin(), got.end(), [](const auto& f) { return f.afterGap; }))
                break;
        }
        return got;
    }

    // Every frame the one after the one before, across midnight too; except across a gap in the
    // recording (an xrun on a busy machine), where samples are missing and the code picks up the
    // face time again.
    static void expectConsecutive(const std::vector<test::LtcRecorder::Frame>& frames, TimecodeRate rate,
                                  int step = 1)
    {
        for (std::size_t i = 1; i < frames.size(); ++i) {
            if (frames[i].afterGap || frames[i - 1].afterGap) continue;
            const std::int64_t before = *frameOfTimecode(frames[i - 1].label, rate);
            const std::int64_t now = *frameOfTimecode(frames[i].label, rate);
            EXPECT_EQ(now, (before + step + framesPerDay(rate)) % framesPerDay(rate))
                << text(frames[i - 1], rate) << " then " << text(frames[i], rate);
        }
    }

    MemoryStore store_;
    std::unique_ptr<ManualTimeSource> time_;
    std::unique_ptr<ClockFeatures> f_;
    ClockController* c_ = nullptr; // f_->hub
    test::LtcRecorder recorder_;
    Instant sinceOperation_;
};

TEST_F(TimecodeOut, AnAudioSourceOtherProgramsRecordFrom)
{
    sendAndRecord(TimecodeRate::fps25);
    const auto node = recorder_.nodeNamed(nodeName);
    ASSERT_TRUE(node);
    EXPECT_EQ(recorder_.property(*node, "media.class"), "Audio/Source");
    EXPECT_EQ(recorder_.property(*node, "node.description"), nodeName);
    EXPECT_EQ(recorder_.sampleRate(), 48'000);
    EXPECT_EQ(f_->timecode.output().source()->sampleRate(), 48'000);

    f_->timecode.setEnabled(false);
    EXPECT_EQ(f_->timecode.status(), QString());
    EXPECT_EQ(f_->timecode.output().source(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return !recorder_.nodeNamed(nodeName); })) << "the node is withdrawn";
}

// At 1x the frames run on one by one at every rate, across a minute: drop-frame goes from
// 10:00:59;29 to 10:01:00;02.
TEST_F(TimecodeOut, EachRateReadsBackContinuousAndNumberedRight)
{
    sendAndRecord(TimecodeRate::fps25);
    for (const TimecodeRate rate : allCases<TimecodeRate>()) {
        SCOPED_TRACE(std::string(rateLabel(rate)));
        f_->timecode.setRate(rate); // the same node, the new rate at once
        const Timecode lastOfMinute{10, 0, 59, labelsPerSecond(rate) - 1};
        const auto got = recordAcross(36'059, rate, lastOfMinute);
        ASSERT_GE(got.size(), std::size_t(framesPerSecond(rate))) << "about a second of frames";
        expectConsecutive(got, rate);
        const auto it =
            std::find_if(got.begin(), got.end(), [&](const auto& f) { return f.label == lastOfMinute; });
        ASSERT_NE(it, got.end()) << "the minute's last frame in " << labels(got, rate);
        ASSERT_NE(it + 1, got.end());
        EXPECT_EQ((it + 1)->label, (Timecode{10, 1, 0, isDropFrame(rate) ? 2 : 0}));
    }
}

TEST_F(TimecodeOut, MidnightWrapsToTheFirstFrameOfTheDay)
{
    sendAndRecord(TimecodeRate::fps2997drop);
    const auto got = recordAcross(86'399, TimecodeRate::fps2997drop, Timecode{23, 59, 59, 29});
    expectConsecutive(got, TimecodeRate::fps2997drop);
    const auto it = std::find_if(got.begin(), got.end(), [](const auto& f) { return f.label == Timecode{}; });
    ASSERT_NE(it, got.end());
    ASSERT_NE(it, got.begin());
    EXPECT_EQ((it - 1)->label, (Timecode{23, 59, 59, 29}));
}

TEST_F(TimecodeOut, SilentWhilePausedThenOnFromThePausedTime)
{
    sendAndRecord(TimecodeRate::fps25);
    restart(36'000);
    record(0.3);
    sync();
    c_->togglePlayback(true); // pause at about 10:00:00.3
    const Instant paused = time_->now();
    const double pausedAt = c_->clock().pausedSeconds.value();
    recorder_.clear();
    record(0.6);
    // Past the frame that was under way, nothing but silence.
    EXPECT_TRUE(recorder_.decode(25).empty() ||
                recorder_.decode(25).back().start < plusSeconds(paused, 0.05));
    const auto quiet = recorder_.silences(std::size_t(0.4 * 48'000));
    ASSERT_EQ(quiet.size(), 1u);
    EXPECT_LT(quiet[0].first, plusSeconds(paused, 0.1));

    sync();
    c_->togglePlayback(true);
    sinceOperation_ = time_->now();
    recorder_.clear();
    record(1.0); // room for a gap in the recording on a busy machine
    const auto got = frames(TimecodeRate::fps25);
    ASSERT_GE(got.size(), 10u) << labels(got, TimecodeRate::fps25);
    expectConsecutive(got, TimecodeRate::fps25);
    // The first frame after silence waits for its own time: it names the face time at its start.
    EXPECT_NEAR(faceAt(got.front().start),
                secondsOfFrame(*frameOfTimecode(got.front().label, TimecodeRate::fps25), TimecodeRate::fps25),
                0.002);
    EXPECT_NEAR(secondsOfFrame(*frameOfTimecode(got.front().label, TimecodeRate::fps25), TimecodeRate::fps25),
                pausedAt, settle + 0.1)
        << "runs on from the paused time, not from where it would be had it not paused";
}

// A restart moves the code at once to the new time and runs on from there. The recording runs
// on through the jump, as a reader chasing the code would hear it.
TEST_F(TimecodeOut, AJumpContinuesFromTheNewFaceTime)
{
    sendAndRecord(TimecodeRate::fps30);
    restart(36'000);
    record(0.5);
    sync();
    c_->restartPlayback(55'800, 1); // 15:30:00
    const Instant jump = time_->now();
    record(1.0);
    sinceOperation_ = jump;
    const auto after = frames(TimecodeRate::fps30); // checked against the clock as it is now
    ASSERT_GE(after.size(), 12u) << labels(after, TimecodeRate::fps30);
    expectConsecutive(after, TimecodeRate::fps30);
    EXPECT_EQ(timecodeText(after.front().label, TimecodeRate::fps30).substr(0, 8), "15:30:00");
    // Before it, the old time up to the jump.
    std::vector<test::LtcRecorder::Frame> before;
    for (const auto& f : recorder_.decode(30))
        if (f.label.hours == 10) before.push_back(f);
    ASSERT_GE(before.size(), 10u);
    EXPECT_LT(before.back().start, plusSeconds(jump, settle));
}

// Other speeds and reverse: each frame names the face time at its start, so a reader sees the code
// move two frames a frame at 2x, and backwards in reverse.
TEST_F(TimecodeOut, OtherSpeedsAndReverseCarryTheFaceTimeOfEachFrame)
{
    sendAndRecord(TimecodeRate::fps25);
    // Each frame is the one the face is in at its start (checked in frames()); from one to the next
    // the code moves two frames at 2x and one frame back in reverse (on average: a frame's start may
    // fall a hair either side of a face frame's). Pairs around a gap in the recording do not count.
    const auto averageStep = [](const std::vector<test::LtcRecorder::Frame>& got) {
        double moved = 0;
        int pairs = 0;
        for (std::size_t i = 1; i < got.size(); ++i) {
            if (got[i].afterGap || got[i - 1].afterGap) continue;
            std::int64_t step = *frameOfTimecode(got[i].label, TimecodeRate::fps25) -
                                *frameOfTimecode(got[i - 1].label, TimecodeRate::fps25);
            step -= framesPerDay(TimecodeRate::fps25) *
                    std::llround(double(step) / double(framesPerDay(TimecodeRate::fps25)));
            moved += double(step);
            ++pairs;
        }
        EXPECT_GE(pairs, 10) << "too few frames heard whole";
        return pairs > 0 ? moved / pairs : 0.0;
    };
    restart(36'000, 2);
    record(1.0);
    auto got = frames(TimecodeRate::fps25, false);
    ASSERT_GE(got.size(), 12u) << labels(got, TimecodeRate::fps25);
    EXPECT_NEAR(averageStep(got), 2, 0.15);

    sync();
    c_->setDirection(Direction::reverse);
    restart(36'000, 1);
    record(1.0);
    got = frames(TimecodeRate::fps25, false);
    ASSERT_GE(got.size(), 12u) << labels(got, TimecodeRate::fps25);
    EXPECT_NEAR(averageStep(got), -1, 0.1);
}

TEST_F(TimecodeOut, TheLevelIsThePeakOfTheSignal)
{
    for (const double level : {-18.0, -6.0, -30.0}) {
        SCOPED_TRACE(level);
        if (f_->timecode.enabled()) {
            f_->timecode.setLevel(level);
        } else {
            sendAndRecord(TimecodeRate::fps25, level);
        }
        restart(36'000);
        record(0.7);
        const auto got = frames(TimecodeRate::fps25);
        ASSERT_GE(got.size(), 8u) << labels(got, TimecodeRate::fps25);
        for (const auto& f : got)
            EXPECT_NEAR(20 * std::log10(f.peak), level, 0.1) << text(f, TimecodeRate::fps25);
    }
}

// The samples are made on a real-time thread where the system lets a program have one, as
// PipeWire's own players and recorders get it.
TEST_F(TimecodeOut, TheSamplesAreMadeOnARealTimeThreadWhereAllowed)
{
    rlimit limit{};
    getrlimit(RLIMIT_RTPRIO, &limit);
    if (geteuid() != 0 && limit.rlim_cur == 0) GTEST_SKIP() << "no real-time scheduling allowed here";
    sendAndRecord(TimecodeRate::fps25);
    const auto realTimeThreads = [] {
        int found = 0;
        for (const QString& task :
             QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const int policy = sched_getscheduler(pid_t(task.toInt()));
            if (policy >= 0 && ((policy & ~SCHED_RESET_ON_FORK) == SCHED_FIFO ||
                                (policy & ~SCHED_RESET_ON_FORK) == SCHED_RR))
                ++found;
        }
        return found;
    };
    EXPECT_GE(realTimeThreads(), 1);
}

// Runs a PipeWire tool to its end; true when it ended well.
bool runTool(const QString& program, const QStringList& arguments, int timeoutMs = 5000)
{
    QProcess tool;
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.setStandardErrorFile(QProcess::nullDevice());
    tool.start(program, arguments);
    return tool.waitForFinished(timeoutMs) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

// Timecode in: an input stream linked to the "Tarnwick LTC" node decodes every frame it sends at
// every rate, each stamped with the graph instant of its first sample: the instant the face reached
// the frame's time, to well within a millisecond.
TEST_F(TimecodeOut, TheInputDecodesEachFrameStampedWithItsInstant)
{
    sendAndRecord(TimecodeRate::fps25);
    LtcInput::Failure failure{};
    const auto input = LtcInput::create(nodeName, *time_, &failure);
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(waitUntil([&] { return input->isStreaming(); })) << "linked to the source";
    for (const TimecodeRate rate : allCases<TimecodeRate>()) {
        SCOPED_TRACE(std::string(rateLabel(rate)));
        f_->timecode.setRate(rate);
        restart(36'059);
        // Frames come a graph latency after their start: taken until one began 1.3 s on.
        std::vector<LtcInput::Frame> got;
        ASSERT_TRUE(waitUntil([&] {
            while (const auto f = input->take())
                if (f->start > plusSeconds(sinceOperation_, settle)) got.push_back(*f);
            return !got.empty() && got.back().start > plusSeconds(sinceOperation_, 1.3);
        })) << got.size()
            << " frames";
        ASSERT_GE(got.size(), std::size_t(framesPerSecond(rate))) << "about a second of frames";
        for (std::size_t i = 0; i < got.size(); ++i) {
            const auto frame = frameOfTimecode(got[i].label, rate);
            ASSERT_TRUE(frame) << timecodeText(got[i].label, rate);
            EXPECT_EQ(got[i].dropFrame, isDropFrame(rate));
            EXPECT_FALSE(got[i].reverse);
            if (i > 0) {
                EXPECT_EQ(*frame, (*frameOfTimecode(got[i - 1].label, rate) + 1) % framesPerDay(rate));
            }
            EXPECT_NEAR(faceAt(got[i].start), secondsOfFrame(*frame, rate), 0.001)
                << timecodeText(got[i].label, rate);
        }
        // Across the minute: drop-frame goes from 10:00:59;29 to 10:01:00;02.
        const auto it = std::find_if(got.begin(), got.end(), [&](const auto& f) {
            return f.label == Timecode{10, 0, 59, labelsPerSecond(rate) - 1};
        });
        ASSERT_NE(it, got.end());
        ASSERT_NE(it + 1, got.end());
        EXPECT_EQ((it + 1)->label, (Timecode{10, 1, 0, isDropFrame(rate) ? 2 : 0}));
    }
    EXPECT_EQ(input->framesDropped(), 0u);
}

// Sets the graph's sample rate through the daemon's settings (0: its own choice again).
bool forceGraphRate(int rate)
{
    QProcess cli;
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.setStandardErrorFile(QProcess::nullDevice());
    cli.start(QStringLiteral("pw-metadata"),
              {QStringLiteral("-n"), QStringLiteral("settings"), QStringLiteral("0"),
               QStringLiteral("clock.force-rate"), QString::number(rate)});
    return cli.waitForFinished(5000) && cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0;
}

// A graph running at 44.1 kHz gets the code made at 44.1 kHz, not resampled from 48 kHz; it still
// reads back on the beat.
TEST_F(TimecodeOut, AGraphAt44100HzGetsItsOwnRate)
{
    ASSERT_TRUE(forceGraphRate(44'100)) << "pw-metadata is needed";
    struct Restore {
        ~Restore() { forceGraphRate(0); }
    } restore;
    ASSERT_NO_FATAL_FAILURE(sendAndLink(TimecodeRate::fps25));
    // Either the node takes the rate it offers besides 48 kHz, or, once its first cycles show the
    // graph's rate, it is made again preferring it. That can happen within the first tenth of a
    // second, and the recorder does not follow a node that goes: it is linked again to whichever
    // node is there then.
    ASSERT_TRUE(waitUntil([&] {
        const LtcSource* source = f_->timecode.output().source();
        return source && (source->preferredSampleRate() == 44'100 ||
                          (source->graphRate() == 44'100 && source->sampleRate() == 44'100));
    })) << "follows the graph's rate";
    recorder_.unlink();
    recorder_.clear();
    ASSERT_TRUE(recorder_.linkTo(nodeName));
    ASSERT_TRUE(waitUntil([&] { return recorder_.sampleCount() > 4'800; })) << "no samples arrive";
    ASSERT_TRUE(waitUntil([&] {
        const LtcSource* source = f_->timecode.output().source();
        return source && source->graphRate() == 44'100 && source->sampleRate() == 44'100;
    })) << "made at the graph's rate";
    restart(36'000);
    record(1.0);
    const auto got = frames(TimecodeRate::fps25);
    ASSERT_GE(got.size(), 15u) << labels(got, TimecodeRate::fps25);
    expectConsecutive(got, TimecodeRate::fps25);
    EXPECT_EQ(f_->timecode.output().source()->sampleRate(), 44'100) << "and keeps it";
}

// The controller's status line through a daemon that goes away and comes back, with the output's
// tries timed by the controller's own time source. (What every stream does when its daemon fails,
// the timecode's among them, is in tests/pipewire.)
TEST(TimecodeDaemonGone, TheStatusSaysSoAndTheTimecodeComesBackWithTheDaemon)
{
    test::useUtc();
    QStandardPaths::setTestModeEnabled(true);
    test::PrivateSession session;
    ASSERT_TRUE(session.start()) << "the pipewire program is needed";
    test::PrivateDaemon& daemon = session.daemon();

    MemoryStore store;
    ManualTimeSource time(test::t0, test::wallAt(36'000));
    ClockFeatures f(store, time);
    TimecodeSender& c = f.timecode;
    std::vector<QString> log;
    QObject::connect(&c, &TimecodeSender::statusChanged, [&](const QString& s) { log.push_back(s); });
    f.hub.viewAppeared();
    c.setEnabled(true);
    ASSERT_EQ(c.status(), QStringLiteral("Sending 25 fps LTC"));

    daemon.stop();
    ASSERT_TRUE(waitUntil([&] { return c.output().problem().has_value(); }));
    const QString gone =
        QStringLiteral("Timecode stopped: the PipeWire daemon went away. Trying again every 2 seconds.");
    EXPECT_EQ(c.status(), gone);
    EXPECT_EQ(c.output().source(), nullptr);
    // Tries while it is away change nothing that shows.
    time.advance(2);
    test::spin(500);
    EXPECT_EQ(c.status(), gone);

    // The daemon back: the next try comes when the controller's time has moved on, not the
    // computer's (here it stands still for longer than the wait), and the status says so once the
    // new node is ready. A show machine nobody switches gets its timecode back.
    ASSERT_TRUE(daemon.start());
    test::spin(2'500);
    EXPECT_EQ(c.output().source(), nullptr);
    time.advance(2);
    ASSERT_TRUE(waitUntil([&] { return c.status() == QStringLiteral("Sending 25 fps LTC"); }));
    EXPECT_TRUE(c.output().source()->isReady());
    EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("Sending 25 fps LTC"), gone,
                                         QStringLiteral("Sending 25 fps LTC")}));

    f.hub.viewDisappeared();
}

// A sound cue played beside the code: a sink to play into (a desk's output), and pw-play started
// and ended over and over. Each start and end moves the timecode's node to another driver and back;
// the code must run through without a break, or a desk chasing it loses its lock at every cue.
TEST_F(TimecodeOut, AnotherProgramPlayingBesideItLeavesNoGap)
{
    // The sink is never suspended by the session manager: WirePlumber 0.4.13 crashes when the
    // suspend it schedules for an idle node comes after the node was destroyed, about five seconds
    // after this test, and with it go every link it made (later programs' streams stop).
    ASSERT_TRUE(runTool(QStringLiteral("pw-cli"),
                        {QStringLiteral("create-node"), QStringLiteral("adapter"),
                         QStringLiteral("{ factory.name=support.null-audio-sink node.name=cue-sink "
                                        "media.class=Audio/Sink object.linger=1 audio.position=[FL FR] "
                                        "session.suspend-timeout-seconds=0 }")}))
        << "pw-cli is needed";
    struct RemoveSink {
        ~RemoveSink()
        {
            runTool(QStringLiteral("pw-cli"), {QStringLiteral("destroy"), QStringLiteral("cue-sink")});
        }
    } removeSink;
    // A fifth of a second of a quiet tone.
    const QString cue =
        QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
            .filePath(QStringLiteral("tarnwick-cue-%1.wav").arg(QCoreApplication::applicationPid()));
    {
        QFile f(cue);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::uint32_t frames = 9'600;
        QByteArray wav;
        QDataStream out(&wav, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        out.writeRawData("RIFF", 4);
        out << std::uint32_t(36 + frames * 2);
        out.writeRawData("WAVEfmt ", 8);
        out << std::uint32_t(16) << std::uint16_t(1) << std::uint16_t(1) << std::uint32_t(48'000)
            << std::uint32_t(96'000) << std::uint16_t(2) << std::uint16_t(16);
        out.writeRawData("data", 4);
        out << std::uint32_t(frames * 2);
        for (std::uint32_t i = 0; i < frames; ++i)
            out << std::int16_t(2'000 * std::sin(double(i) * 0.06));
        ASSERT_EQ(f.write(wav), wav.size());
    }
    struct RemoveCue {
        QString path;
        ~RemoveCue() { QFile::remove(path); }
    } removeCue{cue};

    sendAndRecord(TimecodeRate::fps25);
    restart(36'000);
    record(0.3);
    const std::size_t from = recorder_.sampleCount();
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(runTool(QStringLiteral("pw-play"), {cue}, 10'000)) << "pw-play played the cue";
        record(0.15);
    }
    ASSERT_GT(recorder_.sampleCount(), from + 48'000);
    // Not one millisecond of silence once the code runs.
    const Instant running = plusSeconds(sinceOperation_, settle);
    for (const auto& [first, last] : recorder_.silences(48))
        EXPECT_LT(last, running) << "silent for " << elapsedSeconds(first, last) * 1000 << " ms";
    const auto got = frames(TimecodeRate::fps25);
    ASSERT_GE(got.size(), 40u) << labels(got, TimecodeRate::fps25);
    expectConsecutive(got, TimecodeRate::fps25);
}

} // namespace
} // namespace tarnwick
