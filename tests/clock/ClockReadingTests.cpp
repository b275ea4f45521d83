// What the clock shows at an instant, and the transitions it makes by itself.
#include "ClockTestSupport.h"

#include <limits>

namespace tarnwick {
namespace {

using namespace clocktest;
using Event = ClockTime::Event;
using Reading = ClockTime::Reading;
using Anchor = ClockTime::Anchor;
constexpr auto reverse = Direction::reverse;
constexpr auto forward = Direction::forward;

// The comparison is exact, which works because the results are whole seconds, binary fractions
// such as .5 and .25, or lastSecondOfDay itself. The upper end is open: 86,400 becomes 0, and an
// input two days out, 172,800.25, still lands inside the day.
TEST(DayArithmetic, wrapsIntoTheHalfOpenDay)
{
    struct Case {
        double x, expected;
    } cases[] = {
        {-1e-12, lastSecondOfDay}, // would round up to 86,400 without the clamp
        {86'400, 0},
        {86'400.5, 0.5},
        {-0.5, 86'399.5},
        {172'800.25, 0.25},
        {-86'400.25, 86'399.75},
        {lastSecondOfDay, lastSecondOfDay},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrapToDay(c.x), c.expected) << c.x;
}

// Distance is measured the way the clock runs, so it does not go negative: from 100 forward to 50
// leads round midnight, 86,400 - 50 = 86,350, while in reverse it is 50. Equal times give 0, not a
// whole day, so a stop under the clock's feet counts as reached unless skipInitialStop says
// otherwise.
TEST(DayArithmetic, distanceAheadFollowsTheDirection)
{
    struct Case {
        Direction direction;
        double to, from, expected;
    } cases[] = {
        {forward, 50, 100, 86'350}, {reverse, 50, 100, 50}, {forward, 100, 50, 50},
        {reverse, 100, 50, 86'350}, {forward, 100, 100, 0}, {reverse, 86'399, 1, 2},
    };
    for (const auto& c : cases) {
        ClockTime clock;
        // Nothing but the direction is set. The clock has no anchor, so the result rests on the
        // two arguments and the direction, not on any motion.
        clock.direction = c.direction;
        EXPECT_EQ(clock.distanceAhead(c.to, c.from), c.expected) << c.to << " from " << c.from;
    }
}

// The result is in seconds of clock time, not real time, counted from the anchor. A transition
// adds two legs: 32,400 to the start time 36,000 is 3,600, and on to a stop at 36,300 makes 3,900.
// skipInitialStop turns a distance of 0 into a full day, 86,400, but has no effect in a
// transition, where the stop is looked for from the start time onwards.
TEST(ClockTime, stopDistance)
{
    // Empty means that no stop lies ahead, which must stay distinct from 0, a stop that is due at
    // once.
    const std::optional<double> none;
    struct Case {
        const char* name;
        ClockTime clock;
        std::optional<double> expected;
    } cases[] = {
        {"forward the long way", {.stopTarget = 50, .anchor = Anchor{100, t0}}, 86'350},
        {"reverse the short way", {.direction = reverse, .stopTarget = 50, .anchor = Anchor{100, t0}}, 50},
        {"at the anchor", {.stopTarget = 500, .anchor = Anchor{500, t0}}, 0},
        {"at the anchor, resumed there",
         {.stopTarget = 500, .skipInitialStop = true, .anchor = Anchor{500, t0}},
         86'400},
        {"transition: measured from the start time, skip ignored",
         {.speed = 20,
          .stopTarget = 36'000,
          .skipInitialStop = true,
          .anchor = Anchor{32'400, t0},
          .catchupTarget = 36'000,
          .transitioningToPlayback = true},
         3'600},
        {"transition: stop beyond the start time",
         {.speed = 20,
          .stopTarget = 36'300,
          .anchor = Anchor{32'400, t0},
          .catchupTarget = 36'000,
          .transitioningToPlayback = true},
         3'900},
        {"catching up to live ignores it",
         {.speed = 10,
          .stopTarget = 32'500,
          .anchor = Anchor{32'400, t0},
          .catchupTarget = 33'066,
          .liveDistance = 666},
         none},
        {"live", {.stopTarget = 50}, none},
        {"no stop time", {.anchor = Anchor{100, t0}}, none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.clock.stopDistance(), c.expected) << c.name;
}

// The catch-up to live of the worked example: 09:00:00 at 10x against a wall clock at 09:10:00.
ClockTime catchingLive()
{
    // Speed and anchor come first because updateLiveTarget() takes neither the speed nor the
    // direction as an argument. The gap of 600 s closes at 10 - 1 = 9 s/s, so the two meet 66.67 s
    // later at 33,066.67, after 666.67 s of clock time.
    ClockTime clock{.speed = 10, .anchor = Anchor{32'400, t0}};
    clock.updateLiveTarget(32'400, wallAt(33'000));
    return clock;
}

// The transition of the worked example: from 09:00:00 towards 10:00:00 at 20x.
ClockTime transition(std::optional<double> stop = std::nullopt)
{
    // The 3,600 s take 180 s at 20x, so the crossing falls at t0 + 180 s and the clock runs at 1x
    // from there. liveDistance stays empty, which sets this apart from a catch-up to live, where
    // the stop time is ignored.
    return {.speed = 20,
            .stopTarget = stop,
            .anchor = Anchor{32'400, t0},
            .catchupTarget = 36'000,
            .transitioningToPlayback = true};
}

// A catch-up from 1000 s towards 2000 s at 10x, whose stop time at 1500 s comes first.
const ClockTime stopBeforeTarget{
    .speed = 10, .stopTarget = 1'500, .anchor = Anchor{1'000, t0}, .catchupTarget = 2'000};

// The same catch-up with its stop time on the target itself: the stop wins.
const ClockTime stopAtTarget{
    .speed = 10, .stopTarget = 2'000, .anchor = Anchor{1'000, t0}, .catchupTarget = 2'000};

// The speed changes at the crossing, so distance is not simply speed times time. At 200 s the
// transition has covered 3,600 in the first 180 s and 20 more at 1x, 3,620 in all. With a stop at
// 36,300, the 3,600 + 820 due at 1,000 s are capped at 3,900.
TEST_F(UtcTest, distanceTravelledSinceTheAnchor)
{
    struct Case {
        const char* name;
        ClockTime clock;
        double at, expected;
    } cases[] = {
        {"live", {}, 10, 0},
        {"before the anchor instant", {.speed = 3, .anchor = Anchor{0, t0}}, -10, 0},
        {"at speed", {.speed = 3, .anchor = Anchor{0, t0}}, 10, 30},
        {"past a target's crossing at 1x", transition(), 200, 3'620},
        {"never beyond the stop", transition(36'300), 1'000, 3'900},
        {"past live's crossing it no longer grows", catchingLive(), 1'000, 6'000.0 / 9},
    };
    // A tolerance is needed here because 6,000 / 9 has no exact binary value.
    for (const auto& c : cases)
        EXPECT_NEAR(c.clock.distanceTravelled(after(c.at)), c.expected, 1e-9) << c.name;
}

// Expected readings list seconds, stopped, paused and rate. The rate is the one in force at that
// instant, not the stored speed: a transition shows 20 before its crossing and 1 after it. A stop
// on a transition's start time therefore shows 1x, while a stop on a plain catch-up's target keeps
// the catch-up's 10x.
TEST_F(UtcTest, readingAtAnInstant)
{
    struct Case {
        const char* name;
        ClockTime clock;
        double at;   // seconds after t0
        // Clocks that run from their anchor get a filler 0. The value counts for live clocks and
        // for those that have met live time: at 70 s it is 33,070.5 rather than 33,070, so a
        // reading worked out from the anchor would fail.
        double wall; // wall time of day at that instant
        Reading expected;
    } cases[] = {
        {"a new value is live", {}, 7, 49'530.25, {49'530.25, false, false, 1}},
        {"forward across midnight", {.anchor = Anchor{86'399.5, t0}}, 1, 0, {0.5, false, false, 1}},
        {"reverse across midnight",
         {.direction = reverse, .anchor = Anchor{0.25, t0}},
         0.5,
         0,
         {86'399.75, false, false, 1}},
        {"at 1000x across several days",
         {.speed = 1000, .anchor = Anchor{100, t0}},
         200,
         0,
         {100 + 200'000 - 2 * 86'400, false, false, 1000}},
        {"before its anchor instant", {.speed = 2, .anchor = Anchor{100, t0}}, -5, 0, {100, false, false, 2}},
        {"just before the stop",
         {.stopTarget = 36'000, .anchor = Anchor{35'999, t0}},
         0.999,
         0,
         {35'999.999, false, false, 1}},
        {"the stop exactly on time",
         {.stopTarget = 36'000, .anchor = Anchor{35'999, t0}},
         1,
         0,
         {36'000, true, false, 1}},
        {"long after the stop, not yet frozen",
         {.stopTarget = 36'000, .anchor = Anchor{35'999, t0}},
         5'000,
         0,
         {36'000, true, false, 1}},
        {"reverse stop",
         {.speed = 2, .direction = reverse, .stopTarget = 50, .anchor = Anchor{100, t0}},
         25,
         0,
         {50, true, false, 2}},
        {"stop at the anchor",
         {.speed = 3, .stopTarget = 500, .anchor = Anchor{500, t0}},
         0,
         0,
         {500, true, false, 3}},
        {"stop at the anchor, resumed there",
         {.stopTarget = 500, .skipInitialStop = true, .anchor = Anchor{500, t0}},
         1'000,
         0,
         {1'500, false, false, 1}},
        {"paused, whatever the instant",
         {.speed = 3, .pausedSeconds = 300, .anchor = Anchor{100, t0}},
         1e5,
         0,
         {300, false, true, 3}},
        {"frozen at its stop",
         {.speed = 1,
          .stopTarget = 40,
          .frozenReading = Reading{36'000, true, false, 20},
          .anchor = Anchor{1, t0}},
         999,
         0,
         {36'000, true, false, 20}},
        {"catching up to live", catchingLive(), 30, 33'030, {32'700, false, false, 10}},
        {"caught up with live: the wall clock", catchingLive(), 70, 33'070.5, {33'070.5, false, false, 1}},
        {"catching up to live ignores the stop",
         [] {
             // The stop is added once the meeting point is known. After 30 s the clock shows
             // 32,400 + 300 = 32,700, already past 32,500, and must still be running.
             auto c = catchingLive();
             c.stopTarget = 32'500;
             return c;
         }(),
         30,
         33'030,
         {32'700, false, false, 10}},
        {"transition half way", transition(), 90, 0, {34'200, false, false, 20}},
        {"transition past its crossing, not yet advanced", transition(), 200, 0, {36'020, false, false, 1}},
        {"transition: stop beyond the crossing, just before",
         transition(36'300),
         479.5,
         0,
         {36'299.5, false, false, 1}},
        {"transition: stop beyond the crossing", transition(36'300), 480, 0, {36'300, true, false, 1}},
        {"transition: stop at the start time", transition(36'000), 180, 0, {36'000, true, false, 1}},
        {"catch-up: stop before the target, at speed", stopBeforeTarget, 49, 0, {1'490, false, false, 10}},
        {"catch-up: stopped before the target", stopBeforeTarget, 50, 0, {1'500, true, false, 10}},
        {"catch-up whose stop time is its target stops at speed",
         stopAtTarget,
         100,
         0,
         {2'000, true, false, 10}},
        {"reverse catch-up past its target runs at 1x",
         {.speed = 5, .direction = reverse, .anchor = Anchor{1'000, t0}, .catchupTarget = 500},
         110,
         0,
         {490, false, false, 1}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(sameReading(c.expected, c.clock.reading(after(c.at), wallAt(c.wall)))) << c.name;
}

// advance() returns events and also changes the clock, so both are compared. When one late tick
// covers a crossing and a stop, the crossing is reported first: 36,000, then 36,300. The new
// anchor is the instant of the crossing, so a late tick loses no time. A stop leaves the anchor
// alone and stores the frozen reading instead.
TEST_F(UtcTest, advanceMakesTheAutomaticTransitions)
{
    using Events = ClockTime::Events;
    // Both this clock and the frozen one are advanced by 1e6 s, far beyond their targets, and must
    // come back unchanged and without events.
    const ClockTime paused{.pausedSeconds = 10, .anchor = Anchor{10, t0}, .catchupTarget = 20};
    const ClockTime frozen{
        .stopTarget = 5, .frozenReading = Reading{5, true, false, 1}, .anchor = Anchor{0, t0}};
    // Backwards from 32,400 to 33,000 is 85,800 s, closed at 5 + 1 = 6 s/s in 14,300 s, so they
    // meet at 47,300. The case passes a wall time of 47,300.25, and the event carries that value
    // rather than the computed target.
    const ClockTime reverseLive = [] {
        ClockTime c{.speed = 5, .direction = reverse, .stopTarget = 32'450, .anchor = Anchor{32'400, t0}};
        c.updateLiveTarget(32'400, wallAt(33'000));
        return c;
    }();
    struct Case {
        const char* name;
        ClockTime clock;
        double at, wall;
        Events events;
        // Inside the struct this name hides the helper after(). The table and the loop lie outside
        // it, so after(180) there is still the function.
        ClockTime after;
    } cases[] = {
        {"transition before its crossing", transition(), 179.999, 0, {}, transition()},
        {"transition at its crossing",
         transition(),
         180,
         0,
         {{Event::catchupCompleted, 36'000}},
         {.anchor = Anchor{36'000, after(180)}}},
        {"transition ticked late: anchored at the crossing, not at the tick",
         transition(),
         1'000,
         0,
         {{Event::catchupCompleted, 36'000}},
         {.anchor = Anchor{36'000, after(180)}}},
        {"transition onto its stop time",
         transition(36'000),
         180,
         0,
         {{Event::catchupCompleted, 36'000}, {Event::stopTimeReached, 36'000}},
         {.stopTarget = 36'000,
          .frozenReading = Reading{36'000, true, false, 1},
          .anchor = Anchor{36'000, after(180)}}},
        {"transition past its crossing onto a later stop",
         transition(36'300),
         600,
         0,
         {{Event::catchupCompleted, 36'000}, {Event::stopTimeReached, 36'300}},
         {.stopTarget = 36'300,
          .frozenReading = Reading{36'300, true, false, 1},
          .anchor = Anchor{36'000, after(180)}}},
        {"catch-up whose stop comes first",
         stopBeforeTarget,
         60,
         0,
         {{Event::stopTimeReached, 1'500}},
         {.stopTarget = 1'500,
          .frozenReading = Reading{1'500, true, false, 10},
          .anchor = Anchor{1'000, t0}}},
        {"catch-up still before its stop", stopBeforeTarget, 49.9, 0, {}, stopBeforeTarget},
        {"catch-up onto a stop at its target: only the stop",
         stopAtTarget,
         100,
         0,
         {{Event::stopTimeReached, 2'000}},
         {.stopTarget = 2'000,
          .frozenReading = Reading{2'000, true, false, 10},
          .anchor = Anchor{1'000, t0}}},
        {"catching up to live, not yet met", catchingLive(), 66, 33'066, {}, catchingLive()},
        {"met live time: live, forward, 1x, stop kept",
         reverseLive,
         14'300,
         47'300.25,
         {{Event::catchupCompleted, 47'300.25}},
         {.stopTarget = 32'450}},
        {"running onto its stop",
         {.stopTarget = 36'000, .anchor = Anchor{35'999, t0}},
         5,
         0,
         {{Event::stopTimeReached, 36'000}},
         {.stopTarget = 36'000,
          .frozenReading = Reading{36'000, true, false, 1},
          .anchor = Anchor{35'999, t0}}},
        {"paused", paused, 1e6, 0, {}, paused},
        {"stopped", frozen, 1e6, 0, {}, frozen},
        {"live", {.stopTarget = 5}, 1e6, 5, {}, {.stopTarget = 5}},
    };
    for (const auto& c : cases) {
        ClockTime clock = c.clock;
        EXPECT_EQ(clock.advance(after(c.at), wallAt(c.wall)), c.events) << c.name;
        // Comparing the whole state also catches leftovers. Once a catch-up has stopped short of
        // its target, catchupTarget must be gone and the speed back at 1; the 10x survives in
        // frozenReading alone.
        EXPECT_EQ(clock, c.after) << c.name;
    }
}

// One clock is carried through all the steps, and each advance() builds on the state left by the
// one before, so their order matters. The crossing is due at 180 s and the stop 5 s later, at 185
// s.
TEST_F(UtcTest, workedTransitionRunsOnAt1xAndAFrozenStopStaysPut)
{
    ClockTime clock = transition(36'005);
    EXPECT_TRUE(sameReading({34'200, false, false, 20}, clock.reading(after(90), wallAt(0))));
    // The tick comes 0.01 s late. Anchored at the crossing, the clock shows exactly 36,001 at 181
    // s; anchored at the tick it would lag at 36,000.99.
    EXPECT_EQ(clock.advance(after(180.01), wallAt(0)).size(), 1u);
    EXPECT_TRUE(sameReading({36'001, false, false, 1}, clock.reading(after(181), wallAt(0))));
    const ClockTime::Events stop{{Event::stopTimeReached, 36'005}};
    EXPECT_EQ(clock.advance(after(185.5), wallAt(0)), stop);
    const Reading frozen = clock.reading(after(186), wallAt(0));
    // Exact equality is right here, unlike sameReading(): a frozen reading is handed back as
    // stored, whatever the instant or the wall time.
    EXPECT_EQ(clock.reading(after(1e6), wallAt(50)), frozen);
    // A stop is reported once; later ticks stay silent.
    EXPECT_TRUE(clock.advance(after(1e6), wallAt(0)).empty());
}

} // namespace
} // namespace tarnwick
