// The clock's course: its pieces are the clock's own readings where the clock next changes by
// itself, so following them shows every reading the face shows; and when its next event falls due.
#include "clock/ClockCourse.h"
#include "clock/StateBadges.h"

#include "TestDay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace tarnwick;
using test::after;
using test::t0;
using test::wallAt;

namespace {

class ClockCourseTest : public ::testing::Test {
protected:
    void SetUp() override { test::useUtc(); }

    // The wall date that goes with an instant on the test day, with t0 at 09:00:00.
    static WallDate dateOf(Instant at)
    {
        return wallAt(32'400) + std::chrono::nanoseconds(at.nanoseconds - t0.nanoseconds);
    }

    static ClockCourse courseAt(const ClockTime& clock, Instant at)
    {
        return ClockCourse::of(clock, at, dateOf(at));
    }

    // The course gives the clock's reading at every instant of the next `seconds`, changes included.
    static void expectFollows(const ClockTime& clock, Instant from, double seconds)
    {
        const ClockCourse course = courseAt(clock, from);
        for (int i = 0; i <= 400; ++i) {
            const Instant at = plusSeconds(from, seconds * i / 400);
            const double expected = clock.reading(at, dateOf(at)).seconds;
            ASSERT_NEAR(course.secondsAt(at), expected, 1e-6) << "at " << seconds * i / 400 << " s";
        }
    }
};

} // namespace

TEST_F(ClockCourseTest, ALiveClockIsOnePieceOfWallTimeAtOne)
{
    const ClockCourse c = courseAt(ClockTime{}, t0);
    ASSERT_EQ(c.count, 1u);
    EXPECT_EQ(c.pieces[0], (ClockCourse::Piece{t0, 32'400, 1, 1, true, false, false}));
    EXPECT_EQ(c.nextEvent, std::nullopt);
    expectFollows(ClockTime{}, t0, 10);
}

TEST_F(ClockCourseTest, PlaybackRunsAtItsSignedRateOrStands)
{
    ClockTime forward;
    forward.restartAt(3600, t0, 2.5, std::nullopt);
    EXPECT_EQ(courseAt(forward, after(1)).pieces[0].rate, 2.5);

    ClockTime reverse;
    reverse.restartAt(0.25, t0, 1, std::nullopt);
    reverse.setDirection(Direction::reverse, t0, dateOf(t0));
    const ClockCourse r = courseAt(reverse, t0);
    EXPECT_EQ(r.pieces[0].rate, -1);
    expectFollows(reverse, t0, 3); // backwards through midnight

    ClockTime paused = forward;
    paused.togglePlayback(after(2), dateOf(after(2)));
    const ClockCourse p = courseAt(paused, after(5));
    ASSERT_EQ(p.count, 1u);
    EXPECT_EQ(p.pieces[0].rate, 0);
    EXPECT_TRUE(p.pieces[0].paused);
    EXPECT_DOUBLE_EQ(p.secondsAt(after(100)), 3605);
}

TEST_F(ClockCourseTest, AStopAheadIsItsOwnPieceAndNothingPassesIt)
{
    ClockTime clock;
    clock.restartAt(35'999, t0, 1, 36'000);
    const ClockCourse c = courseAt(clock, t0);
    ASSERT_EQ(c.count, 2u);
    EXPECT_EQ(c.pieces[1].from, after(1));
    EXPECT_EQ(c.pieces[1].seconds, 36'000);
    EXPECT_TRUE(c.pieces[1].stopped);
    EXPECT_EQ(c.pieces[1].rate, 0);
    EXPECT_LT(c.secondsAt(plusSeconds(after(1), -1e-9)), 36'000);
    EXPECT_EQ(c.secondsAt(after(1)), 36'000);
    EXPECT_EQ(c.secondsAt(after(3600)), 36'000);
    expectFollows(clock, t0, 3);
}

TEST_F(ClockCourseTest, ATransitionRunsFastThenAtOneThenStops)
{
    // From 09:00:00 to 10:00:00 at 20x (180 s), then at 1x to the stop at 10:05:00.
    ClockTime clock;
    clock.transitionToPlayback(20, 32'400, t0, 36'000);
    clock.setStopTarget(36'300, t0, dateOf(t0));
    const ClockCourse c = courseAt(clock, t0);
    ASSERT_EQ(c.count, 3u);
    EXPECT_EQ(c.pieces[0].rate, 20);
    EXPECT_EQ(c.pieces[1].from, after(180));
    EXPECT_NEAR(c.pieces[1].seconds, 36'000, 1e-9);
    EXPECT_EQ(c.pieces[1].rate, 1);
    EXPECT_EQ(c.pieces[2].from, after(480));
    EXPECT_TRUE(c.pieces[2].stopped);
    EXPECT_EQ(c.pieces[2].seconds, 36'300);
    expectFollows(clock, t0, 600);
    // Asked again halfway, the course is the same from there on.
    expectFollows(clock, after(90), 500);
}

TEST_F(ClockCourseTest, ACatchUpToLiveEndsInLiveTime)
{
    // Playback ten minutes behind at 09:00:00, catching up at 10x.
    ClockTime clock;
    clock.restartAt(31'800, t0, 1, std::nullopt);
    clock.catchUpToLive(10, 31'800, t0, dateOf(t0));
    const ClockCourse c = courseAt(clock, t0);
    ASSERT_EQ(c.count, 2u);
    EXPECT_TRUE(c.pieces[1].live);
    EXPECT_EQ(c.pieces[1].rate, 1);
    expectFollows(clock, t0, 120);
}

TEST_F(ClockCourseTest, TheNextEventIsTheEarlierOfTheCatchUpsEndAndTheStopEvenWhenAlreadyDue)
{
    ClockTime transition; // at 10:00:00 after 180 s, then the stop at 10:05:00 after 480 s
    transition.transitionToPlayback(20, 32'400, t0, 36'000);
    transition.setStopTarget(36'300, t0, dateOf(t0));
    ClockTime stopsAhead;
    stopsAhead.restartAt(35'999, t0, 1, 36'000);
    ClockTime paused = stopsAhead;
    paused.togglePlayback(t0, dateOf(t0));
    struct Case {
        const char* name;
        ClockTime clock;
        double at;
        std::optional<Instant> nextEvent;
    } const cases[] = {
        {"the catch-up's end first", transition, 0, after(180)},
        {"past the catch-up's end, not yet handled", transition, 200, after(180)},
        {"the stop", stopsAhead, 0, after(1)},
        {"the stop, due now", stopsAhead, 5, after(1)},
        {"paused before its stop", paused, 5, std::nullopt},
        {"live", ClockTime{}, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(courseAt(c.clock, after(c.at)).nextEvent, c.nextEvent);
    }
}

namespace {

ClockTime playback(double start, double speed, Direction direction = Direction::forward)
{
    ClockTime c;
    c.direction = direction;
    c.restartAt(start, t0, speed, std::nullopt);
    return c;
}

struct LaterCase {
    std::string name;
    ClockTime clock;
    double at;    // seconds after t0 the course is taken (the wall time then is 09:00:00 + at)
    double later; // seconds after t0 it is read
    std::optional<double> seconds; // none: standing
};

TEST_F(ClockCourseTest, FaceTimeAtLaterInstantsInEveryState)
{
    ClockTime liveReverse; // live runs forward whatever direction playback is set to
    liveReverse.direction = Direction::reverse;
    ClockTime paused = playback(36'000, 1);
    paused.togglePlayback(after(2), wallAt(32'402));
    ClockTime stopsAhead = playback(36'000, 1);
    stopsAhead.setStopTarget(36'003, t0, wallAt(32'400));
    ClockTime transition; // from live 09:00:00 to 10:00:00 at 20x: there after 180 s, then 1x
    transition.transitionToPlayback(20, 32'400, t0, 36'000);
    ClockTime toLive = playback(32'000, 5); // 400 s behind the wall clock, closing at 4x: 100 s
    toLive.catchUpToLive(5, 32'000, t0, wallAt(32'400));

    const std::vector<LaterCase> cases = {
        {"live", ClockTime{}, 0, 1.5, 32'401.5},
        {"live, reverse set for playback", liveReverse, 0, 1.5, 32'401.5},
        {"1x", playback(36'000, 1), 10, 10.5, 36'010.5},
        {"2x reverse", playback(36'000, 2, Direction::reverse), 1, 3, 35'994},
        {"read before the course was taken", playback(36'000, 1), 10, 9.75, 36'009.75},
        {"paused", paused, 3, 4, std::nullopt},
        {"before the stop", stopsAhead, 1, 2.5, 36'002.5},
        {"past the stop", stopsAhead, 1, 3.5, std::nullopt},
        {"transition, still at 20x", transition, 0, 170, 32'400 + 3'400},
        {"transition, past its end at 1x", transition, 0, 190, 36'010},
        {"catch-up to live, still at 5x", toLive, 0, 50, 32'250},
        {"catch-up to live, met the wall clock", toLive, 0, 120, 32'520},
        {"forward over midnight", playback(86'399.5, 1), 0, 1, 0.5},
        {"reverse over midnight", playback(0.25, 1, Direction::reverse), 0, 0.5, 86'399.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ClockCourse course = ClockCourse::of(c.clock, after(c.at), wallAt(32'400 + c.at));
        const ClockCourse::Piece& piece = course.pieceAt(after(c.later));
        ASSERT_EQ(piece.moving(), c.seconds.has_value());
        const double got = course.secondsAt(after(c.later));
        if (c.seconds) {
            EXPECT_NEAR(got, *c.seconds, 1e-6);
        }
        // The same as the clock's own reading at that instant, moving or standing.
        EXPECT_NEAR(got, c.clock.reading(after(c.later), wallAt(32'400 + c.later)).seconds, 1e-6);
    }
}

} // namespace

// What a stage screen shows for each piece of the course.
TEST_F(ClockCourseTest, StateBadgesNameWhatIsNotARunAtOne)
{
    using Badges = std::vector<std::string>;
    ClockTime oneX;
    oneX.restartAt(3600, t0, 1, std::nullopt);
    ClockTime twoX;
    twoX.restartAt(3600, t0, 2, std::nullopt);
    ClockTime reverse;
    reverse.restartAt(3600, t0, 0.25, std::nullopt);
    reverse.setDirection(Direction::reverse, t0, dateOf(t0));
    ClockTime paused = twoX;
    paused.togglePlayback(after(1), dateOf(after(1)));
    ClockTime toStop;
    toStop.restartAt(35'990, t0, 1, 36'000);
    ClockTime transition;
    transition.transitionToPlayback(20, 32'400, t0, 36'000);
    ClockTime toLive;
    toLive.restartAt(31'800, t0, 1, std::nullopt);
    toLive.catchUpToLive(10, 31'800, t0, dateOf(t0));
    struct Case {
        const char* name;
        const ClockTime& clock;
        std::vector<Badges> perPiece;
    };
    const Case cases[] = {
        {"live", ClockTime{}, {{}}},
        {"playback at 1x", oneX, {{}}},
        {"playback at 2x", twoX, {{"2\u00D7"}}},
        {"reverse at a quarter", reverse, {{"0.25\u00D7", "Reverse"}}},
        {"paused", paused, {{"Paused"}}},
        {"running to its stop", toStop, {{}, {"Stopped"}}},
        {"catch-up to a time, then 1x", transition, {{"Catching up", "20\u00D7"}, {}}},
        {"catch-up to live", toLive, {{"Catching up", "10\u00D7"}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClockCourse course = courseAt(c.clock, after(2));
        ASSERT_EQ(course.count, c.perPiece.size());
        for (std::size_t i = 0; i < course.count; ++i)
            EXPECT_EQ(stateBadges(course, i), c.perPiece[i]) << "piece " << i;
    }
    EXPECT_EQ(speedBadge(1000), "1000\u00D7");
    EXPECT_EQ(speedBadge(0.01), "0.01\u00D7");
    EXPECT_EQ(speedBadge(1.5), "1.5\u00D7");
}
