// The next-instant planner: when the engine must next look at the clock.
#include "ClockTestSupport.h"
#include "clock/DueInstant.h"

#include <vector>

namespace tarnwick {
namespace {

using namespace clocktest;
using Anchor = ClockTime::Anchor;
using Reading = ClockTime::Reading;
// An unqualified name for the backwards direction, so that the rows of the tables below stay
// short.
constexpr auto reverse = Direction::reverse;

// A playback clock that shows `from` at t0 and moves at the given pace from there. It has no stop
// and no catch-up, so only the listed times can fall due for it.
ClockTime running(double from, double speed = 1, Direction direction = Direction::forward)
{
    return ClockTime{.speed = speed, .direction = direction, .anchor = Anchor{from, t0}};
}

// Live 09:00:00, start 10:00:00 at 20x: the clock meets its start 180 s later.
ClockTime transition()
{
    return ClockTime{
        .speed = 20, .anchor = Anchor{32'400, t0}, .catchupTarget = 36'000, .transitioningToPlayback = true};
}

// The planner weighs three things that can come next: a listed time, the armed stop and the end of
// a catch-up. The earliest wins, and a clock that stands still, or has none of them ahead, gives
// no instant.
TEST_F(UtcTest, nextDueInstant)
{
    // Asked at 1 s, this clock has four face seconds left to 32,405. At 1000x they take 0.004 s,
    // hence the expected 1.004.
    const ClockTime faster = [] {
        ClockTime c = running(32'400);
        c.setSpeed(1'000, after(1), wallAt(0)); // 32,401 at 1 s, then 1000x
        return c;
    }();
    // The gap of 600 s closes after 600 / 9, about 66.7 s. By then the face has only reached about
    // 33,067, so the meeting comes long before the listed 40,000.
    const ClockTime catchingLive = [] {
        ClockTime c = running(32'400, 10); // 600 s behind 09:10:00, gaining 9 s a second
        c.updateLiveTarget(32'400, wallAt(33'000));
        return c;
    }();
    // `at` is when the planner is asked, in seconds after t0, and `wall` is the wall time of day
    // at that moment. `due` counts from t0 and not from `at`, so it can lie before the question: a
    // stop passed at 3 s and asked about at 5 s is still due at 3.
    struct Case {
        const char* name;
        ClockTime clock;
        double at, wall;
        std::vector<std::int32_t> times;
        std::optional<double> due; // seconds after t0
    } cases[] = {
        {"forward at 1x", running(32'400), 1, 0, {30'000, 32'405, 40'000}, 5},
        {"reverse at 1x", running(32'400, 1, reverse), 0, 0, {32'390, 32'410}, 10},
        {"forward across midnight", running(86'399.5), 0, 0, {0, 100}, 0.5},
        {"reverse across midnight", running(0.25, 1, reverse), 0, 0, {86'399}, 1.25},
        {"a time under the face is a day away", running(32'400), 0, 0, {32'400}, 86'400},
        {"repeated times", running(32'400), 0, 0, {32'402, 32'402, 32'403}, 2},
        {"1000x: five face seconds in five milliseconds",
         running(32'400, 1'000),
         0,
         0,
         {32'405, 32'410},
         0.005},
        {"after a speed change", faster, 1, 0, {32'405}, 1.004},
        {"empty list, no stop", running(32'400), 0, 0, {}, std::nullopt},
        {"empty list, a stop ahead",
         ClockTime{.stopTarget = 32'410, .anchor = Anchor{32'400, t0}},
         0,
         0,
         {},
         10},
        {"a stop before the next time",
         ClockTime{.stopTarget = 32'403, .anchor = Anchor{32'400, t0}},
         0,
         0,
         {32'405},
         3},
        {"a stop reached but not yet frozen is due now",
         ClockTime{.stopTarget = 32'403, .anchor = Anchor{32'400, t0}},
         5,
         0,
         {32'405},
         3},
        {"during a transition: a time on the way", transition(), 0, 0, {34'200}, 90},
        {"catch-up ends before the next time", transition(), 0, 0, {36'010}, 180},
        {"a transition's stop lies beyond its end, at 1x",
         [] {
             // At 20x the face would meet 36,005 after 180.25 s, but the pace drops to 1x at
             // 36,000. The planner must therefore return the end of the transition and leave the
             // stop to the next plan.
             ClockTime c = transition();
             c.stopTarget = 36'005;
             return c;
         }(),
         0,
         0,
         {},
         180},
        {"catching up to live: the meeting", catchingLive, 0, 33'000, {40'000}, 600.0 / 9},
        {"live: the wall clock reaches the time", ClockTime{}, 0, 33'000.5, {33'001}, 0.5},
        {"live across midnight", ClockTime{}, 0, 86'399.75, {0}, 0.25},
        {"live without times", ClockTime{}, 0, 33'000, {}, std::nullopt},
        {"paused",
         ClockTime{.pausedSeconds = 32'400, .anchor = Anchor{32'400, t0}},
         0,
         0,
         {32'401},
         std::nullopt},
        {"stopped",
         ClockTime{.stopTarget = 32'400,
                   .frozenReading = Reading{32'400, true, false, 1},
                   .anchor = Anchor{32'000, t0}},
         0,
         0,
         {32'401},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto due = nextDueInstant(c.clock, after(c.at), wallAt(c.wall), c.times);
        // An assertion and not an expectation: a mismatch ends the test here, so below this line
        // both values are present or both are empty.
        ASSERT_EQ(due.has_value(), c.due.has_value());
        if (!due) continue;
        // Never before the crossing, and at most the one nanosecond the planner adds after it.
        const std::int64_t exact = after(*c.due).nanoseconds;
        // The outer nanosecond on either side allows for rounding, since an instant such as 600 /
        // 9 s does not fall on a whole nanosecond.
        EXPECT_GE(due->nanoseconds, exact - 1);
        EXPECT_LE(due->nanoseconds, exact + 2);
    }
}

// At the planned instant the face has travelled the whole way to the time; a microsecond earlier
// it has not. Over many speeds, directions and starting points.
TEST_F(UtcTest, theFaceHasReachedTheTimeAtThePlannedInstant)
{
    // With 0 and 86,399 in the list, runs in both directions have to find a time across midnight.
    const std::vector<std::int32_t> times{0, 1, 3'600, 32'401, 43'200, 86'399};
    // The speeds decide how fine the check is: in one microsecond the face moves 1e-8 s at 0.01x
    // and a whole millisecond at 1000x.
    for (double speed : {0.01, 0.3, 1.0, 7.0, 20.0, 999.0, 1'000.0})
        for (Direction direction : {Direction::forward, reverse})
            for (double from : {0.0, 0.999999, 32'400.5, 43'199.999, 86'399.9999}) {
                SCOPED_TRACE(testing::Message() << speed << "x from " << from << " " << rawText(direction));
                const ClockTime clock = running(from, speed, direction);
                // Asking 3 s after the anchor means part of the way is already behind the clock,
                // 3,000 face seconds at 1000x, and must not be counted again.
                const Instant at = after(3);
                const auto ahead = nextTimeAhead(times, clock.reading(at, wallAt(0)).seconds, direction);
                const auto due = nextDueInstant(clock, at, wallAt(0), times);
                ASSERT_TRUE(ahead && due);
                // The difference of distances, unlike that of two readings, does not jump by a day
                // when the face passes midnight.
                const double travelled = clock.distanceTravelled(*due) - clock.distanceTravelled(at);
                // The tolerance absorbs floating-point error in distances of up to a day.
                EXPECT_GE(travelled, *ahead - 1e-8);
                // Even at 0.01x this step back is 1e-8 face seconds, far more than the planner's
                // extra nanosecond covers, so the strict comparison below holds.
                const Instant before = plusSeconds(*due, -1e-6);
                EXPECT_LT(clock.distanceTravelled(before) - clock.distanceTravelled(at), *ahead);
            }
}

TEST(NextTimeAhead, followsTheDirectionAndTheCrossingRule)
{
    // The list is ascending. Going forward from 86,300 the wrap adds 100 s to midnight and 10 s
    // after it; going back from 5 it adds 5 s and then 400 s down to 86,000.
    const std::vector<std::int32_t> times{10, 20, 86'000};
    struct Case {
        double from;
        Direction direction;
        std::optional<double> ahead;
    } cases[] = {
        {15, Direction::forward, 5},
        {15, reverse, 5},
        {20, Direction::forward, 85'980}, // 20 is under the face: 86,000 is next
        {20, reverse, 10},
        {20 - 1e-9, Direction::forward, 85'980}, // within the tolerance: as good as under the face
        {86'300, Direction::forward, 110},       // round midnight to 10
        {5, reverse, 405},                       // round midnight to 86,000
    };
    // At 20 - 1e-9 a plain comparison would answer 1e-9 s ahead. The tolerance makes it skip to
    // 86,000, so a time the face has practically reached does not come up again.
    for (const auto& c : cases) {
        const auto ahead = nextTimeAhead(times, c.from, c.direction);
        ASSERT_TRUE(ahead);
        EXPECT_NEAR(*ahead, *c.ahead, 1e-6) << c.from << " " << rawText(c.direction);
    }
    // With no times there is no distance at all, which differs from a single time under the face:
    // that one is a full day ahead.
    EXPECT_EQ(nextTimeAhead({}, 15, Direction::forward), std::nullopt);
    const std::vector<std::int32_t> one{7};
    EXPECT_EQ(nextTimeAhead(one, 7, Direction::forward), secondsPerDay);
}

} // namespace
} // namespace tarnwick
