// The engine step's timer: armed after each step for the earlier of the regular 20 ms tick and
// the next due instant (a timed message, the stop time, a catch-up's end), re-armed when an
// operation brings that instant forward, and never running a step before its instant. Driven by
// the manual time source; the timer's timeout is invoked by hand where the event loop would.
#include "ControllerTests.h"

#include <QMetaObject>

#include <algorithm>
#include <functional>

namespace tarnwick::controllertest {
namespace {

using Lines = std::vector<std::string>;
constexpr std::int64_t ms = 1'000'000;

class Engine : public ControllerTest {
protected:
    // Runs the step the timer would run when it fires.
    void fireTimer()
    {
        auto& timer = const_cast<StepTimer&>(c->engineTimer());
        QMetaObject::invokeMethod(&timer, "timeout");
    }

    // The timer's plan: armed for exactly `next`.
    void expectArmedFor(Instant next)
    {
        const StepTimer& timer = c->engineTimer();
        ASSERT_TRUE(timer.isActive());
        EXPECT_EQ(timer.deadline(), next);
        EXPECT_EQ(c->nextEngineStep(), next);
    }

    Lines fired()
    {
        Lines out;
        std::copy_if(sent.begin(), sent.end(), std::back_inserter(out),
                     [](const std::string& s) { return s.rfind("/clock/event", 0) != 0; });
        sent.clear();
        return out;
    }
};

// After a step, the timer is armed for what falls due next, if that is sooner than 20 ms; a step
// run half a millisecond before that instant leaves it alone, and the step at the armed instant
// sends or reports it.
TEST_F(Engine, StepIsArmedForWhatFallsDueNext)
{
    struct Case {
        const char* name;
        std::function<void()> setUp; // ends with the clock some way from what is due
        std::optional<double> dueIn; // seconds after the step; none: only the 20 ms tick
        Lines fires;
        Events reports;
    };
    const Case cases[] = {
        {"a timed message at 1x",
         [this] {
             addTimed("09", "00", "01", "/one");
             restart("09", "00", "00");
             time->advance(0.9925);
         },
         0.0075,
         {"/one"},
         {}},
        {"1000x: the next of several crossings",
         [this] {
             addTimed("09", "00", "03", "/three");
             addTimed("09", "00", "03", "/three again");
             addTimed("09", "00", "04", "/four");
             restart("09", "00", "00", "1000");
         },
         0.003,
         {"/three", "/three again"},
         {}},
        {"live across midnight",
         [this] {
             addTimed("00", "00", "00", "/midnight");
             time->set(time->now(), wallAt(86'399.9955));
         },
         0.0045,
         {"/midnight"},
         {}},
        {"the stop time",
         [this] {
             c->setStopTime(fields("09", "00", "02"));
             c->setStopEnabled(true);
             restart("09", "00", "00", "2");
             time->advance(0.996);
         },
         0.004,
         {},
         {{Event::stopTimeReached, 32'402}}},
        {"a transition's arrival",
         [this] {
             f->osc.receive(packet(R"(/clock/start/time "09:00:00")"));
             c->transitionMode(false, 20); // from 08:20:00: 2,400 s away, 120 s at 20x
             events.clear();
             time->advance(119.988);
         },
         0.012,
         {},
         {{Event::catchupCompleted, 32'400}}},
        {"nothing within 20 ms",
         [this] {
             addTimed("09", "00", "01", "/one");
             restart("09", "00", "00");
         },
         std::nullopt,
         {},
         {}},
        {"sending off: timed messages are not planned",
         [this] {
             addTimed("09", "00", "01", "/one");
             restart("09", "00", "00");
             f->osc.setSendEnabled(false);
             time->advance(0.995);
         },
         std::nullopt,
         {},
         {}},
        {"paused",
         [this] {
             addTimed("09", "00", "01", "/one");
             restart("09", "00", "00");
             time->advance(0.5);
             c->togglePlayback(true);
         },
         std::nullopt,
         {},
         {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        start(30'000); // 08:20:00
        enableSending();
        k.setUp();
        fireTimer();
        events.clear();
        fired();
        const Instant stepAt = time->now();
        if (!k.dueIn) {
            expectArmedFor(Instant{stepAt.nanoseconds + 20 * ms});
            sink.close();
            continue;
        }
        const Instant due = plusSeconds(stepAt, *k.dueIn);
        expectArmedFor(due);
        const Instant armed = c->nextEngineStep();

        // Half a millisecond early nothing is due yet; the step plans the same instant again.
        time->advance(elapsedSeconds(time->now(), plusSeconds(due, -0.0005)));
        fireTimer();
        EXPECT_EQ(fired(), Lines{});
        EXPECT_TRUE(events.empty());
        expectArmedFor(due);

        time->advance(elapsedSeconds(time->now(), armed));
        fireTimer();
        EXPECT_EQ(fired(), k.fires);
        EXPECT_EQ(events, k.reports);
        sink.close();
    }
}

TEST_F(Engine, AnOperationThatBringsTheNextInstantForwardReArmsTheStep)
{
    start(30'000);
    enableSending();
    addTimed("09", "00", "05", "/five");
    restart("09", "00", "00");
    fireTimer();
    const Instant stepAt = time->now();
    expectArmedFor(Instant{stepAt.nanoseconds + 20 * ms});

    // 1000x from 09:00:00.002: the entry 4.998 face seconds ahead is 4.998 ms away.
    time->advance(0.002);
    c->setSpeedText(QStringLiteral("1000"));
    c->applySpeed();
    expectArmedFor(plusSeconds(time->now(), 0.004998));

    // A new entry 1.998 face seconds ahead comes sooner still.
    addTimed("09", "00", "02", "/two");
    expectArmedFor(plusSeconds(time->now(), 0.001998));

    // Something later leaves the earlier plan standing.
    const Instant armed = c->nextEngineStep();
    addTimed("09", "00", "09", "/nine");
    EXPECT_EQ(c->nextEngineStep(), armed);

    // The stop time armed just ahead.
    c->setStopTime(fields("09", "00", "01"));
    c->setStopEnabled(true);
    expectArmedFor(plusSeconds(time->now(), 0.000998));
}

// The first step runs as the view appears and reports what fell due meanwhile; each step is armed
// once its work is done, counting from the instant the work ended and planning from the clock as
// the step left it. Here the step's work takes 7 ms (the manual clock is moved while it reports its
// event) and completes a transition whose end was due: armed before the step, the timer would
// run the next step at once for that end, or 20 ms from the step's start.
TEST_F(Engine, StepIsArmedAfterItsWorkFromTheClockItLeaves)
{
    start(28'800, false);
    f->osc.receive(packet(R"(/clock/start/time "09:00:00")"));
    c->transitionMode(false, 20); // 3,600 s at 20x: 180 s
    QObject::connect(c, &ClockController::eventReported, [this](Event e, double) {
        if (e == Event::catchupCompleted) time->advance(0.007);
    });
    time->advance(180.001);
    events.clear();
    const StepTimer& timer = c->engineTimer();
    EXPECT_FALSE(timer.isActive());
    c->viewAppeared();
    EXPECT_EQ(events, (Events{{Event::catchupCompleted, 32'400}}));
    expectArmedFor(Instant{time->now().nanoseconds + 20 * ms});

    // When the timer fires, one step runs and arms the next.
    c->setStopTime(fields("09", "00", "03"));
    c->setStopEnabled(true);
    time->advance(3);
    events.clear();
    fireTimer();
    EXPECT_EQ(events, (Events{{Event::stopTimeReached, 32'403}}));
    expectArmedFor(Instant{time->now().nanoseconds + 20 * ms});

    c->viewDisappeared();
    EXPECT_FALSE(timer.isActive());
}

// A time source that moves a millisecond every time its monotonic clock is read, as a busy
// machine would between two reads, and counts the reads of both clocks.
class SteppingTimeSource final : public TimeSource {
public:
    SteppingTimeSource(Instant start, WallDate wall) : manual_(start, wall) {}
    Instant now() const override
    {
        ++reads;
        manual_.advance(0.001);
        return manual_.now();
    }
    WallDate wallNow() const override
    {
        ++wallReads;
        return manual_.wallNow();
    }
    void set(Instant mono, WallDate wall) { manual_.set(mono, wall); }
    mutable int reads = 0;
    mutable int wallReads = 0;

private:
    mutable ManualTimeSource manual_;
};

// Each operation takes "now" from the clocks once and uses it throughout: its engine step, the
// reading it acts on and the anchor it sets all belong to one instant.
TEST_F(ControllerTest, EveryOperationLooksAtTheClocksOnce)
{
    struct Case {
        const char* name;
        std::function<void(ClockController&)> prepare, operation;
    };
    const auto playback = [](ClockController& c) {
        c.setStartTime(fields("09", "00", "00"));
        c.applyTime();
    };
    const auto none = [](ClockController&) {};
    const Case cases[] = {
        {"playback from live", none, [](ClockController& c) { c.setMode(false); }},
        {"live from playback", playback, [](ClockController& c) { c.setMode(true); }},
        {"play/pause", playback, [](ClockController& c) { c.togglePlayback(true); }},
        {"restart", none, [](ClockController& c) { c.applyTime(); }},
        {"catch up to live", playback, [](ClockController& c) { c.transitionMode(true, 20); }},
        {"transition to playback", none, [](ClockController& c) { c.transitionMode(false, 20); }},
        {"set stop time", playback,
         [](ClockController& c) {
             c.setStopTime(fields("10", "00", "00"));
             c.applyStopTime();
         }},
        {"stop box", playback, [](ClockController& c) { c.setStopEnabled(true); }},
        {"speed from live", none,
         [](ClockController& c) {
             c.setSpeedText(QStringLiteral("2"));
             c.applySpeed();
         }},
        {"direction from live", none, [](ClockController& c) { c.setDirection(Direction::reverse); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SteppingTimeSource source(t0, wallAt(28'800));
        ClockController controller(source);
        k.prepare(controller);
        source.reads = source.wallReads = 0;
        k.operation(controller);
        EXPECT_EQ(source.reads, 1);
        EXPECT_EQ(source.wallReads, 1);
    }
}

// Setting the stop time half a millisecond before a transition arrives. Read twice, "now" would
// step the clock before the arrival and then re-anchor it after it with the catch-up still set:
// the clock would run on at 20x round the day instead of arriving.
TEST_F(ControllerTest, SettingTheStopTimeAtATransitionsArrivalReadsTheClocksOnce)
{
    SteppingTimeSource source(t0, wallAt(28'800)); // 08:00:00
    ClockController controller(source);
    Events reported;
    QObject::connect(&controller, &ClockController::eventReported,
                     [&](Event e, double s) { reported.emplace_back(e, s); });
    controller.setConfiguredStart(32'400); // as /clock/start/time "09:00:00" does
    controller.setStopTime(fields("10", "00", "00"));
    controller.setStopEnabled(true);
    controller.transitionMode(false, 20);
    const Instant began = controller.clock().anchor->instant; // 3,600 s at 20x: arrives 180 s later
    source.set(plusSeconds(began, 180 - 0.0015), wallAt(28'800 + 180 - 0.0015));
    controller.setStopTime(fields("09", "10", "00"));
    controller.applyStopTime();
    reported.clear();
    source.set(plusSeconds(began, 190), wallAt(28'800 + 190));
    controller.advancePlayback(source.now());
    EXPECT_EQ(reported, (Events{{Event::catchupCompleted, 32'400}}));
    EXPECT_NEAR(controller.currentReading().seconds, 32'410, 0.01);
    EXPECT_EQ(controller.currentReading().multiplier, 1);
}

} // namespace
} // namespace tarnwick::controllertest
