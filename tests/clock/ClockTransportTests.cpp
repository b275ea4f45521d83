// The requested changes of motion and the entries into each state.
#include "ClockTestSupport.h"

#include <functional>
#include <limits>

namespace tarnwick {
namespace {

using namespace clocktest;
using Event = ClockTime::Event;
using Reading = ClockTime::Reading;
using Anchor = ClockTime::Anchor;
constexpr auto reverse = Direction::reverse;

// The wall time defaults to midnight because a clock running from its anchor does not show it.
// Tests that read a live clock pass their own.
Reading readAt(const ClockTime& clock, double at, double wall = 0)
{
    return clock.reading(after(at), wallAt(wall));
}

// A live clock has no position of its own to hold, so the toggle leaves it as it was. A playback
// clock stores the position it shows when paused and starts from there again on resuming, so the
// time spent paused does not count.
TEST_F(UtcTest, togglePlaybackPausesAndResumesWithoutAJump)
{
    ClockTime live;
    live.togglePlayback(after(5), wallAt(5));
    EXPECT_EQ(live, ClockTime{});

    ClockTime clock{.anchor = Anchor{43'190, t0}};
    // The clock has run 10 s from 43,190, so it pauses at 43,200 and still shows that at 25 s.
    clock.togglePlayback(after(10), wallAt(0)); // 12:00:00
    EXPECT_TRUE(sameReading({43'200, false, true, 1}, readAt(clock, 25)));
    // Resumed at 40 s, it must show 43,200 at that instant and 43,201 a second later. Measured
    // from the old anchor it would have jumped to 43,230.
    clock.togglePlayback(after(40), wallAt(0));
    EXPECT_TRUE(sameReading({43'200, false, false, 1}, readAt(clock, 40)));
    EXPECT_TRUE(sameReading({43'201, false, false, 1}, readAt(clock, 41)));
}

TEST_F(UtcTest, pausedCatchUpsCarryOnFromThePausedPosition)
{
    // A transition paused half way still reaches its start time, later by the pause.
    ClockTime clock{
        .speed = 20, .anchor = Anchor{32'400, t0}, .catchupTarget = 36'000, .transitioningToPlayback = true};
    // After 90 s at 20x the clock stands at 34,200. The remaining 1,800 s need another 90 s, so
    // with the resume at 190 s the crossing moves from 180 s to 280 s. Speed and target outlast
    // the pause.
    clock.togglePlayback(after(90), wallAt(0));
    clock.togglePlayback(after(190), wallAt(0));
    EXPECT_TRUE(sameReading({34'200, false, false, 20}, readAt(clock, 190)));
    const ClockTime::Events done{{Event::catchupCompleted, 36'000}};
    EXPECT_TRUE(clock.advance(after(279.9), wallAt(0)).empty());
    EXPECT_EQ(clock.advance(after(280), wallAt(0)), done);

    // A catch-up to live paused for a minute meets the wall clock afresh when resumed.
    ClockTime live{.speed = 10, .anchor = Anchor{32'400, t0}};
    // This first meeting point, 33,066.67, goes stale during the pause because the wall clock runs
    // on. The resume must work out a new one, or the clock would go live at the wrong time.
    live.updateLiveTarget(32'400, wallAt(33'000));
    live.togglePlayback(after(30), wallAt(33'030)); // shows 32,700
    live.togglePlayback(after(90), wallAt(33'090));
    // gap 390 s closed at 9 s/s: meeting 43.33 s later at 33,133.33.
    EXPECT_NEAR(*live.liveDistance, 3'900.0 / 9, 1e-9);
    EXPECT_NEAR(*live.catchupTarget, 33'090 + 390.0 / 9, 1e-9);
    // The new distance counts from the paused position at the moment of resuming, so the anchor
    // has to move there together with the target.
    EXPECT_EQ(live.anchor, (Anchor{32'700, after(90)}));
}

// Resuming from a stop leaves the clock standing on its stop time, at distance 0. Without
// skipInitialStop it would stop again at once; with it, the next stop is a whole day of clock time
// away.
TEST_F(UtcTest, resumingFromAStopRunsOnUntilTheStopTimeComesRoundAgain)
{
    ClockTime clock{.stopTarget = 36'000, .anchor = Anchor{35'990, t0}};
    // An assertion, because the toggle below resumes only if the clock has really stopped. On a
    // running clock it would pause instead.
    ASSERT_EQ(clock.advance(after(10), wallAt(0)).size(), 1u);
    clock.togglePlayback(after(20), wallAt(0));
    EXPECT_TRUE(clock.skipInitialStop);
    EXPECT_TRUE(sameReading({36'001, false, false, 1}, readAt(clock, 21)));
    // readAt() works on a const clock and changes nothing, so looking a day ahead leaves it as it
    // was at the resume. The change of stop time at 21 s below therefore still comes in order.
    EXPECT_FALSE(readAt(clock, 20 + 86'399.5).isStopped);
    EXPECT_TRUE(sameReading({36'000, true, false, 1}, readAt(clock, 20 + 86'400)));

    // A different stop time takes over at once and the skip is forgotten.
    clock.setStopTarget(36'005, after(21), wallAt(0));
    EXPECT_FALSE(clock.skipInitialStop);
    EXPECT_FALSE(readAt(clock, 24.9).isStopped);
    EXPECT_TRUE(sameReading({36'005, true, false, 1}, readAt(clock, 25)));
}

// A new stop time moves the anchor to the position shown at the call, 100 + 2 x 10 = 120 for the
// running clock, and drops the skip. It does not by itself set a stopped or paused clock going;
// clearing the stop of a stopped clock does.
TEST_F(UtcTest, setStopTarget)
{
    const ClockTime running{.speed = 2, .stopTarget = 1'000, .anchor = Anchor{100, t0}};
    // The frozen rate, 4, differs on purpose from the stored speed, 1, so the cases show which of
    // the two is kept.
    const ClockTime stopped{
        .stopTarget = 200, .frozenReading = Reading{200, true, false, 4}, .anchor = Anchor{0, t0}};
    struct Case {
        const char* name;
        ClockTime clock;
        std::optional<double> target;
        ClockTime expected; // after the call at t0 + 10 s
    } cases[] = {
        {"the same time again: no re-anchor", running, 1'000, running},
        {"a running clock re-anchors and heads for the new time",
         running,
         500,
         {.speed = 2, .stopTarget = 500, .anchor = Anchor{120, after(10)}}},
        {"a stopped clock stays where it stands",
         stopped,
         300,
         {.stopTarget = 300,
          .frozenReading = Reading{200, true, false, 4},
          .anchor = Anchor{200, after(10)}}},
        {"a stopped clock runs on when the stop is cleared",
         stopped,
         std::nullopt,
         {.anchor = Anchor{200, after(10)}}},
        {"a live clock only stores it", {}, 100, {.stopTarget = 100}},
        {"a paused clock stays paused",
         {.pausedSeconds = 50, .skipInitialStop = true, .anchor = Anchor{40, t0}},
         60,
         {.stopTarget = 60, .pausedSeconds = 50, .anchor = Anchor{50, after(10)}}},
    };
    for (const auto& c : cases) {
        ClockTime clock = c.clock;
        clock.setStopTarget(c.target, after(10), wallAt(0));
        EXPECT_EQ(clock, c.expected) << c.name;
    }
    // Once cleared, the clock sets off from 200 at the stored 1x, not the frozen 4x: 203 after 3
    // s.
    ClockTime cleared = stopped;
    cleared.setStopTarget(std::nullopt, after(10), wallAt(0));
    EXPECT_TRUE(sameReading({203, false, false, 1}, readAt(cleared, 13)));
}

// Speeds from 0.01 to 1,000 are accepted, both ends included; anything else leaves the clock
// unchanged. NaN has a case of its own because it compares false with every number, so a plain
// test for too low or too high would let it through. An accepted change re-anchors first, so the
// seconds already run keep the old speed.
TEST_F(UtcTest, setSpeed)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ClockTime running{.anchor = Anchor{100, t0}};
    // The speed is 2 but the frozen reading shows 1, so setting 2 again is not a no-op: the shown
    // rate has to follow while the clock stays stopped.
    const ClockTime stopped{.speed = 2,
                            .stopTarget = 200,
                            .frozenReading = Reading{200, true, false, 1},
                            .anchor = Anchor{0, t0}};
    // The stop time lies on the start time, so a transition that ran to its end would report both.
    // Cancelled at 10 s, it stands at 32,400 + 200 = 32,600.
    const ClockTime transition{.speed = 20,
                               .stopTarget = 36'000,
                               .anchor = Anchor{32'400, t0},
                               .catchupTarget = 36'000,
                               .transitioningToPlayback = true};
    struct Case {
        const char* name;
        ClockTime clock;
        double multiplier;
        ClockTime expected; // after the call at t0 + 10 s, wall 14:00:00
    } cases[] = {
        {"too slow", running, 0.005, running},
        {"too fast", running, 1001, running},
        {"not a number", running, nan, running},
        {"the fastest", running, 1000, {.speed = 1000, .anchor = Anchor{110, after(10)}}},
        {"the slowest", running, 0.01, {.speed = 0.01, .anchor = Anchor{110, after(10)}}},
        {"the same speed: nothing", running, 1, running},
        {"the same speed while stopped replaces the frozen rate",
         stopped,
         2,
         {.speed = 2,
          .stopTarget = 200,
          .frozenReading = Reading{200, true, false, 2},
          .anchor = Anchor{200, after(10)}}},
        {"cancels a transition, even at the same speed",
         transition,
         20,
         {.speed = 20, .stopTarget = 36'000, .anchor = Anchor{32'600, after(10)}}},
        {"takes a live clock into playback at the wall time",
         {},
         2,
         {.speed = 2, .anchor = Anchor{50'400, after(10)}}},
        {"the same speed leaves a live clock live", {}, 1, {}},
    };
    for (const auto& c : cases) {
        ClockTime clock = c.clock;
        // The live clock alone takes its position from this wall time, 50,400; the others have
        // their anchor.
        clock.setSpeed(c.multiplier, after(10), wallAt(50'400));
        EXPECT_EQ(clock, c.expected) << c.name;
    }
    // The cancelled transition never completes: it runs on at 20x and meets only its stop time.
    ClockTime cancelled = transition;
    // From 32,600 there are 3,400 s left, 170 s at 20x, so the stop comes at 180 s. The single
    // event shows that the catch-up is gone.
    cancelled.setSpeed(20, after(10), wallAt(0));
    EXPECT_TRUE(cancelled.advance(after(179.9), wallAt(0)).empty());
    const ClockTime::Events stop{{Event::stopTimeReached, 36'000}};
    EXPECT_EQ(cancelled.advance(after(180), wallAt(0)), stop);
}

// Turning round re-anchors at the position shown, so the clock does not jump. A live clock has to
// leave live time for playback, since the wall clock cannot run backwards.
TEST_F(UtcTest, setDirection)
{
    ClockTime running{.speed = 2, .stopTarget = 50, .anchor = Anchor{100, t0}};
    running.setDirection(reverse, after(10), wallAt(0));
    EXPECT_EQ(
        running,
        (ClockTime{.speed = 2, .direction = reverse, .stopTarget = 50, .anchor = Anchor{120, after(10)}}));
    // From 120 back to 50 is 70 s, 35 s at 2x, so the turn at 10 s puts the stop at 45 s.
    EXPECT_TRUE(sameReading({50, true, false, 2}, readAt(running, 45)));
    // The same direction again must leave the anchor at 10 s rather than move it to 20 s.
    running.setDirection(reverse, after(20), wallAt(0));
    EXPECT_EQ(running.anchor, (Anchor{120, after(10)}));

    ClockTime live;
    live.setDirection(reverse, after(10), wallAt(50'400));
    EXPECT_TRUE(sameReading({50'399, false, false, 1}, readAt(live, 11)));

    // Forward at 10x from 09:00:00 towards 09:10:00; after 30 s it shows 09:05:00 against 09:10:30.
    // Turned round it closes the 86,070 s gap the other way at 11 s/s.
    ClockTime catching{.speed = 10, .anchor = Anchor{32'400, t0}};
    catching.updateLiveTarget(32'400, wallAt(33'000));
    // The turn changes both the gap, from 330 s to 86,400 - 330 = 86,070 s, and the closing rate,
    // from 9 to 11 s/s, so the meeting point has to be worked out again.
    catching.setDirection(reverse, after(30), wallAt(33'030));
    EXPECT_EQ(catching.anchor, (Anchor{32'700, after(30)}));
    EXPECT_NEAR(*catching.liveDistance, 10 * 86'070.0 / 11, 1e-6);
    EXPECT_NEAR(*catching.catchupTarget, wrapToDay(33'030 + 86'070.0 / 11), 1e-6);
}

// Each operation handed an instant past a catch-up's end or a stop completes that first, as
// advance() would, and returns its events. Re-anchoring the unfinished catch-up instead would set
// it off again from beyond its target, round the whole day at the catch-up speed.
TEST_F(UtcTest, transportOperationsCompleteWhatIsDueFirst)
{
    using Events = ClockTime::Events;
    // Live 09:00:00 towards 10:00:00 at 20x: arrives 180 s later and runs on at 1x.
    const ClockTime transition{
        .speed = 20, .anchor = Anchor{32'400, t0}, .catchupTarget = 36'000, .transitioningToPlayback = true};
    // The stop is due after 3 s, long before the operation at 180.5 s, so the clock must stop
    // first and then take the change.
    const ClockTime toStop{.stopTarget = 32'403, .anchor = Anchor{32'400, t0}};
    struct Case {
        const char* name;
        ClockTime clock;
        std::function<Events(ClockTime&)> operation; // at t0 + 180.5 s
        Events events;
        // Read 10 s after the operation, to show the motion it left behind. The transition stands
        // at 36,000.5 at the call, so it reads 36,010.5 at 1x, 36,020.5 at 2x and 35,990.5 in
        // reverse.
        Reading later; // at t0 + 190.5 s
    } cases[] = {
        {"stop time set just after the arrival",
         transition,
         [](ClockTime& c) { return c.setStopTarget(39'600, after(180.5), wallAt(0)); },
         {{Event::catchupCompleted, 36'000}},
         {36'010.5, false, false, 1}},
        {"direction changed just after the arrival",
         transition,
         [](ClockTime& c) { return c.setDirection(reverse, after(180.5), wallAt(0)); },
         {{Event::catchupCompleted, 36'000}},
         {35'990.5, false, false, 1}},
        {"paused just after the arrival",
         transition,
         [](ClockTime& c) { return c.togglePlayback(after(180.5), wallAt(0)); },
         {{Event::catchupCompleted, 36'000}},
         {36'000.5, false, true, 1}},
        {"speed set just after the arrival",
         transition,
         [](ClockTime& c) { return c.setSpeed(2, after(180.5), wallAt(0)); },
         {{Event::catchupCompleted, 36'000}},
         {36'020.5, false, false, 2}},
        {"speed set after the stop time",
         toStop,
         [](ClockTime& c) { return c.setSpeed(2, after(180.5), wallAt(0)); },
         {{Event::stopTimeReached, 32'403}},
         {32'403, true, false, 2}},
        {"resumed after the stop time: stops, then sets off from it",
         toStop,
         [](ClockTime& c) { return c.togglePlayback(after(180.5), wallAt(0)); },
         {{Event::stopTimeReached, 32'403}},
         {32'413, false, false, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClockTime clock = c.clock;
        EXPECT_EQ(c.operation(clock), c.events);
        EXPECT_TRUE(sameReading(c.later, readAt(clock, 190.5)));
        // A target left over here would mean that the finished catch-up had been carried into the
        // new motion.
        EXPECT_EQ(clock.catchupTarget, std::nullopt);
    }
    // Advanced to the same instant first, an operation has nothing left to complete.
    ClockTime ticked = transition;
    // Asserted, because the next line proves nothing unless the tick has already taken the event.
    ASSERT_EQ(ticked.advance(after(180.5), wallAt(0)).size(), 1u);
    EXPECT_TRUE(ticked.setStopTarget(39'600, after(180.5), wallAt(0)).empty());
}

// A forward clock closes the gap at speed - 1, a reverse one at speed + 1. In reverse at 5x from
// 33,600 to 33,000, 600 s close at 6 s/s in 100 s: the clock covers 500 s and the wall clock
// reaches 33,100. liveDistance is thus clock travel, and catchupTarget the time of day at which
// they meet.
TEST_F(UtcTest, updateLiveTargetMeetsTheWallClock)
{
    struct Case {
        Direction direction;
        double speed, from, wall;
        double liveDistance, catchupTarget;
    } cases[] = {
        {Direction::forward, 10, 32'400, 33'000, 6'000.0 / 9, 33'000 + 600.0 / 9},
        {reverse, 5, 32'400, 33'000, 71'500, 47'300},
        {reverse, 5, 33'600, 33'000, 500, 33'100},
        // Across midnight: the clock at 23:59:00 chases a wall clock at 00:01:00.
        {Direction::forward, 3, 86'340, 60, 180, 120},
        // Already there: met at once.
        {Direction::forward, 4, 1'000, 1'000, 0, 1'000},
        // A forward clock at 1x never closes a gap: it meets live time at once instead of
        // dividing by zero.
        {Direction::forward, 1, 1'000, 1'600, 0, 1'600},
    };
    for (const auto& c : cases) {
        // Speed and direction must be in the clock before the call, which is given just the
        // position and the wall time.
        ClockTime clock{.speed = c.speed, .direction = c.direction, .anchor = Anchor{c.from, t0}};
        clock.updateLiveTarget(c.from, wallAt(c.wall));
        EXPECT_NEAR(*clock.liveDistance, c.liveDistance, 1e-9) << c.speed << " from " << c.from;
        EXPECT_NEAR(*clock.catchupTarget, c.catchupTarget, 1e-9) << c.speed << " from " << c.from;
    }
    // At 1x the meeting is due at once: the reading already shows the wall time at t0, before any
    // tick. The first advance() then reports it and leaves a live clock that keeps its stop time.
    ClockTime slow{.stopTarget = 10};
    slow.catchUpToLive(1, 1'000, t0, wallAt(1'600));
    const ClockTime::Events met{{Event::catchupCompleted, 1'600}};
    EXPECT_TRUE(sameReading({1'600, false, false, 1}, readAt(slow, 0, 1'600)));
    EXPECT_EQ(slow.advance(t0, wallAt(1'600)), met);
    EXPECT_EQ(slow, (ClockTime{.stopTarget = 10}));
}

TEST_F(UtcTest, stateEntries)
{
    // Nearly every field holds a value other than its default, a mix picked to make leftovers
    // visible: whatever an entry fails to reset shows up in the comparison.
    const ClockTime busy{.speed = 3,
                         .direction = reverse,
                         .stopTarget = 700,
                         .frozenReading = Reading{700, true, false, 3},
                         .pausedSeconds = std::nullopt,
                         .skipInitialStop = true,
                         .anchor = Anchor{1, t0},
                         .catchupTarget = 9,
                         .liveDistance = 8,
                         .transitioningToPlayback = true};
    ClockTime clock = busy;
    // Going live keeps the stop time and nothing else; speed and direction return to 1x forward.
    clock.enterLive();
    EXPECT_EQ(clock, (ClockTime{.stopTarget = 700}));

    clock = busy;
    // Playback keeps speed, direction and stop time, and drops the frozen reading, the skip and
    // any catch-up.
    clock.enterPlaybackFromLive(50'400, after(1));
    EXPECT_EQ(
        clock,
        (ClockTime{.speed = 3, .direction = reverse, .stopTarget = 700, .anchor = Anchor{50'400, after(1)}}));

    clock = busy;
    // The stop time is replaced even by an empty value, here clearing the 700, while the direction
    // stays.
    clock.restartAt(36'000, after(2), 4, std::nullopt);
    EXPECT_EQ(clock, (ClockTime{.speed = 4, .direction = reverse, .anchor = Anchor{36'000, after(2)}}));

    clock = busy;
    clock.transitionToPlayback(20, 32'400, after(3), 36'000);
    EXPECT_EQ(clock, (ClockTime{.speed = 20,
                                .direction = reverse,
                                .stopTarget = 700,
                                .anchor = Anchor{32'400, after(3)},
                                .catchupTarget = 36'000,
                                .transitioningToPlayback = true}));

    clock = busy;
    // In reverse the gap of 600 s closes at 5 + 1 = 6 s/s: 100 s, 500 s of clock travel, meeting
    // at 33,100. The 8 and 9 left in busy must be overwritten.
    clock.catchUpToLive(5, 33'600, after(4), wallAt(33'000));
    EXPECT_EQ(clock, (ClockTime{.speed = 5,
                                .direction = reverse,
                                .stopTarget = 700,
                                .anchor = Anchor{33'600, after(4)},
                                .catchupTarget = 33'100,
                                .liveDistance = 500}));

    // Setting off from a stop: the stop under our feet counts only when heading elsewhere.
    struct Case {
        Reading from;
        double target;
        bool skip;
    } cases[] = {
        {{700, true, false, 3}, 900, true},
        {{700, true, false, 3}, 700, false},
        {{650, false, false, 3}, 900, false},
        {{650, false, true, 3}, 900, false},
    };
    for (const auto& c : cases) {
        clock = busy;
        // The skip is set for a stopped reading with a target other than the stop time, or the
        // clock would stop again before it moved. With the target on the stop itself it stays
        // false, since a skip would put that stop a whole day away. Running and paused readings
        // need none.
        clock.catchUpToTarget(10, c.from, after(5), c.target);
        EXPECT_EQ(clock, (ClockTime{.speed = 10,
                                    .direction = reverse,
                                    .stopTarget = 700,
                                    .skipInitialStop = c.skip,
                                    .anchor = Anchor{c.from.seconds, after(5)},
                                    .catchupTarget = c.target}))
            << c.from.seconds << " -> " << c.target;
    }
}

// With a start position the value is a playback clock anchored there at the last instant given,
// after(2). Without one it is live.
TEST_F(UtcTest, freshValueFromASettingsFile)
{
    const ClockTime playback =
        ClockTime::fromSettings(2.5, reverse, 3'600, 36'000, after(1), wallAt(0), after(2));
    EXPECT_EQ(
        playback,
        (ClockTime{
            .speed = 2.5, .direction = reverse, .stopTarget = 3'600, .anchor = Anchor{36'000, after(2)}}));
    // Two seconds at 2.5x in reverse take 5 s off 36,000.
    EXPECT_TRUE(sameReading({35'995, false, false, 2.5}, readAt(playback, 4)));

    const ClockTime live = ClockTime::fromSettings(4, Direction::forward, std::nullopt, std::nullopt,
                                                   after(1), wallAt(0), after(2));
    // A live clock keeps the stored speed of 4 for later use but reads at 1x from the wall clock.
    EXPECT_EQ(live, (ClockTime{.speed = 4}));
    EXPECT_TRUE(sameReading({61, false, false, 1}, readAt(live, 9, 61)));
}

} // namespace
} // namespace tarnwick
