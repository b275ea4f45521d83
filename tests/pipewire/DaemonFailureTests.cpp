// What every stream of the program does when the PipeWire daemon is missing, goes away or stops
// answering, run for each kind of stream as its owner runs it: a video feed in the feed loop and
// the LTC source in the timecode output. The daemon is a private one of each test's own (see
// PrivateDaemon.h); time is a manual source, so the 2 s retry and the 2 s wait for a new stream
// to get ready are stepped by hand, and only the daemon's answers are waited for.
//
// One row alone: --gtest_filter='*DaemonFailure*/LtcSource' (or /VideoFeed).
#include "EventLoop.h"
#include "PrivateDaemon.h"
#include "TestDay.h"
#include "clock/TimeSource.h"
#include "feeds/FeedLoop.h"
#include "pipewire/PipeWireConnection.h"
#include "timecode/TimecodeOutput.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>

namespace tarnwick {
namespace {

// Upper bound for the daemon's answers on a busy shared machine; a healthy run takes milliseconds.
constexpr int ioWaitMs = 15000;

bool waitUntil(const std::function<bool()>& condition)
{
    return test::waitUntil(condition, ioWaitMs);
}

// What a pass asks of the owner: no stream, the stream, or the stream with another request
// (another picture size, another rate) that is reason for a fresh try.
enum class Ask { off, on, changed };

// One kind of stream as its owner runs it, pass by pass, with every stream it makes counted.
class Owner {
public:
    virtual ~Owner() = default;
    virtual void pass(Ask ask) = 0;
    virtual bool hasStream() const = 0;
    // Of the stream the owner holds now.
    virtual bool isReady() const = 0;
    virtual bool isBroken() const = 0;
    virtual bool failedToStart() const = 0;
    // What the user is shown for the last pass's request.
    virtual std::string shown() const = 0;

    int attempts = 0;
};

// The "Image" feed, which the feed loop makes again for another picture size.
class FeedOwner final : public Owner {
public:
    explicit FeedOwner(const TimeSource& time)
        : loop_(time, [this, &time](const QString& name, QSizeF size, StreamFailure* failure) {
              ++attempts;
              return FeedPublisher::create(name, size, time, failure);
          })
    {
    }

    void pass(Ask ask) override
    {
        FeedLoop::Sizes sizes;
        if (ask != Ask::off) sizes[VideoFeed::image] = ask == Ask::on ? QSizeF(32, 24) : QSizeF(48, 36);
        loop_.pass(sizes, {});
    }
    bool hasStream() const override { return output() != nullptr; }
    bool isReady() const override { return output()->isReady(); }
    bool isBroken() const override { return output()->isBroken(); }
    bool failedToStart() const override { return output()->failedToStart(); }
    std::string shown() const override
    {
        if (loop_.failures().empty()) return {};
        if (loop_.failures() != std::set<VideoFeed>{VideoFeed::image}) return "another feed failed";
        // The reason the feed's status line gives.
        switch (loop_.problem(VideoFeed::image).value_or(FeedLoop::Problem::refused)) {
        case FeedLoop::Problem::noDaemon:
            return "failed: no daemon";
        case FeedLoop::Problem::refused:
            return "failed: refused";
        case FeedLoop::Problem::daemonGone:
            return "failed: daemon gone";
        }
        return {};
    }

private:
    FeedPublisher* output() const { return loop_.output(VideoFeed::image); }
    FeedLoop loop_;
};

class TimecodeOwner final : public Owner {
public:
    explicit TimecodeOwner(const TimeSource& time)
        : output_(time, [this, &time](const LtcSource::Settings& settings, LtcSource::Failure* failure) {
              ++attempts;
              return LtcSource::create(settings, time, failure);
          })
    {
    }

    void pass(Ask ask) override
    {
        request_.reset();
        if (ask != Ask::off)
            request_ =
                TimecodeOutput::Request{ask == Ask::on ? TimecodeRate::fps25 : TimecodeRate::fps30, -18};
        output_.pass(request_, ClockCourse::still());
    }
    bool hasStream() const override { return output_.source() != nullptr; }
    bool isReady() const override { return output_.source()->isReady(); }
    bool isBroken() const override { return output_.source()->isBroken(); }
    bool failedToStart() const override { return output_.source()->failedToStart(); }
    std::string shown() const override { return output_.status(request_); }

private:
    TimecodeOutput output_;
    std::optional<TimecodeOutput::Request> request_;
};

struct StreamKind {
    const char* name;
    std::unique_ptr<Owner> (*make)(const TimeSource&);
    // What is shown while the stream starts or sends (asked `on`), and for each failure.
    const char* sending;
    const char* noDaemon;
    const char* refused;
    const char* lost;
};

void PrintTo(const StreamKind& kind, std::ostream* out)
{
    *out << kind.name;
}

const StreamKind videoFeed{
    "VideoFeed",
    [](const TimeSource& time) -> std::unique_ptr<Owner> { return std::make_unique<FeedOwner>(time); },
    "",
    "failed: no daemon",
    "failed: refused",
    "failed: daemon gone"};

const StreamKind ltcSource{
    "LtcSource",
    [](const TimeSource& time) -> std::unique_ptr<Owner> { return std::make_unique<TimecodeOwner>(time); },
    "Sending 25 fps LTC",
    "Could not send timecode: no PipeWire daemon is running.",
    "Could not send timecode: PipeWire did not accept the \"Tarnwick LTC\" source.",
    "Timecode stopped: the PipeWire daemon went away. Trying again every 2 seconds."};

class DaemonFailure : public testing::TestWithParam<StreamKind> {
protected:
    const StreamKind& kind() const { return GetParam(); }

    // A daemon of the test's own, with the program's connection pointed at its runtime folder;
    // started or not.
    test::PrivateDaemon& privateDaemon()
    {
        if (!session_) session_.emplace();
        return session_->daemon();
    }
    bool startDaemon() { return privateDaemon().start(); }

    // The owner's stream made ready by the daemon, and then lost with it: shown as lost after the
    // one try that made it.
    void sendThenLose(Owner& owner)
    {
        owner.pass(Ask::on);
        ASSERT_TRUE(owner.hasStream());
        ASSERT_TRUE(waitUntil([&] { return owner.isReady(); }));
        owner.pass(Ask::on);
        EXPECT_EQ(owner.shown(), kind().sending);

        privateDaemon().stop();
        ASSERT_TRUE(waitUntil([&] { return owner.isBroken(); }));
        owner.pass(Ask::on);
        EXPECT_FALSE(owner.hasStream());
        EXPECT_EQ(owner.shown(), kind().lost);
        EXPECT_EQ(owner.attempts, 1);
    }

    ManualTimeSource time_{test::t0, test::wallAt(36'000)};

private:
    std::optional<test::PrivateSession> session_;
};

// No daemon to connect to: the owner says why, and tries again only when the request changes,
// however long it runs.
TEST_P(DaemonFailure, WithoutADaemonItSaysSoAndTriesAgainOnlyWhenTheRequestChanges)
{
    privateDaemon(); // never started
    const QByteArray savedRemote = qgetenv("PIPEWIRE_REMOTE");
    qunsetenv("PIPEWIRE_REMOTE");

    auto owner = kind().make(time_);
    owner->pass(Ask::on);
    time_.advance(10);
    owner->pass(Ask::on); // not tried again while nothing changes
    EXPECT_EQ(owner->attempts, 1);
    EXPECT_FALSE(owner->hasStream());
    EXPECT_EQ(owner->shown(), kind().noDaemon);
    owner->pass(Ask::off); // switched off: the message goes
    EXPECT_EQ(owner->shown(), "");
    owner->pass(Ask::on); // on again: one more try
    EXPECT_EQ(owner->attempts, 2);
    EXPECT_EQ(owner->shown(), kind().noDaemon);
    owner->pass(Ask::changed); // another request: another
    EXPECT_EQ(owner->attempts, 3);
    EXPECT_FALSE(owner->hasStream());

    if (!savedRemote.isEmpty()) qputenv("PIPEWIRE_REMOTE", savedRemote);
}

// A stream whose daemon went away is shown as lost and tried again every 2 s, so that a show
// machine nobody switches gets it back when the daemon returns; switching off and on connects
// afresh at once.
TEST_P(DaemonFailure, ALostStreamComesBackWhenTheDaemonDoes)
{
    ASSERT_TRUE(startDaemon()) << "the pipewire program is needed";
    auto owner = kind().make(time_);
    ASSERT_NO_FATAL_FAILURE(sendThenLose(*owner));

    // Tried again 2 s after the loss, not on every pass; while the daemon is away each try fails
    // at once and the next waits another 2 s.
    owner->pass(Ask::on);
    time_.advance(1.9);
    owner->pass(Ask::on);
    EXPECT_EQ(owner->attempts, 1);
    time_.advance(0.1);
    owner->pass(Ask::on);
    EXPECT_EQ(owner->attempts, 2);
    EXPECT_FALSE(owner->hasStream());
    EXPECT_EQ(owner->shown(), kind().lost);

    // The daemon back: the next try, in its turn, connects afresh with nothing switched off and
    // on. The loss is shown until the new stream is ready.
    ASSERT_TRUE(startDaemon());
    owner->pass(Ask::on);
    EXPECT_EQ(owner->attempts, 2);
    time_.advance(2);
    owner->pass(Ask::on);
    EXPECT_EQ(owner->attempts, 3);
    ASSERT_TRUE(owner->hasStream());
    EXPECT_EQ(owner->shown(), kind().lost);
    ASSERT_TRUE(waitUntil([&] { return owner->isReady(); }));
    owner->pass(Ask::on);
    EXPECT_EQ(owner->shown(), kind().sending);

    // Off and on again also connects afresh at once.
    privateDaemon().stop();
    ASSERT_TRUE(waitUntil([&] { return owner->isBroken(); }));
    ASSERT_TRUE(startDaemon());
    owner->pass(Ask::off);
    owner->pass(Ask::on);
    EXPECT_EQ(owner->attempts, 4);
    ASSERT_TRUE(owner->hasStream());
    EXPECT_EQ(owner->shown(), kind().sending);
}

// A daemon alive but not answering (stopped, hung) holds nothing up: the stream is handed back
// without waiting for the daemon, counts as not started once 2 s have gone by without an answer,
// and like any stream that never started waits for the request to change.
TEST_P(DaemonFailure, AStreamTheDaemonNeverAnswersIsNotWaitedForAndFails)
{
    ASSERT_TRUE(startDaemon()) << "the pipewire program is needed";
    ASSERT_NE(PipeWireConnection::acquire(), nullptr);
    auto owner = kind().make(time_);

    privateDaemon().pause();
    owner->pass(Ask::on);
    ASSERT_TRUE(owner->hasStream());
    EXPECT_FALSE(owner->isReady());
    EXPECT_EQ(owner->shown(), kind().sending); // starting, not failed
    time_.advance(1.9);
    EXPECT_FALSE(owner->failedToStart());
    time_.advance(0.1);
    EXPECT_TRUE(owner->failedToStart());
    EXPECT_FALSE(owner->isBroken());
    owner->pass(Ask::on);
    EXPECT_FALSE(owner->hasStream());
    EXPECT_EQ(owner->shown(), kind().refused);
    for (int i = 0; i < 5; ++i) {
        time_.advance(2);
        owner->pass(Ask::on);
    }
    EXPECT_EQ(owner->attempts, 1);

    privateDaemon().resume();
    owner->pass(Ask::off);
    owner->pass(Ask::on);
    EXPECT_EQ(owner->attempts, 2);
    ASSERT_TRUE(owner->hasStream());
    ASSERT_TRUE(waitUntil([&] { return owner->isReady(); }));
    owner->pass(Ask::on);
    EXPECT_EQ(owner->shown(), kind().sending);
}

// A try after a loss that the returning daemon does not answer in time is part of the loss, not a
// refusal: it is shown as lost still, and tried again 2 s after it was given up.
TEST_P(DaemonFailure, ATryAfterALossThatIsNeverAnsweredIsTriedAgain)
{
    ASSERT_TRUE(startDaemon()) << "the pipewire program is needed";
    auto owner = kind().make(time_);
    ASSERT_NO_FATAL_FAILURE(sendThenLose(*owner));

    ASSERT_TRUE(startDaemon());
    privateDaemon().pause();
    time_.advance(2);
    owner->pass(Ask::on);
    EXPECT_EQ(owner->attempts, 2);
    ASSERT_TRUE(owner->hasStream());
    time_.advance(2);
    ASSERT_TRUE(owner->failedToStart());
    owner->pass(Ask::on);
    EXPECT_FALSE(owner->hasStream());
    EXPECT_EQ(owner->shown(), kind().lost);
    time_.advance(1.9);
    owner->pass(Ask::on);
    EXPECT_EQ(owner->attempts, 2);
    time_.advance(0.1);
    privateDaemon().resume();
    owner->pass(Ask::on);
    EXPECT_EQ(owner->attempts, 3);
    ASSERT_TRUE(owner->hasStream());
    ASSERT_TRUE(waitUntil([&] { return owner->isReady(); }));
    owner->pass(Ask::on);
    EXPECT_EQ(owner->shown(), kind().sending);
}

INSTANTIATE_TEST_SUITE_P(Streams, DaemonFailure, testing::Values(videoFeed, ltcSource),
                         [](const testing::TestParamInfo<StreamKind>& info) { return info.param.name; });

} // namespace
} // namespace tarnwick
