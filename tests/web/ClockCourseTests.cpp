// The clock's course as the page follows it: its pieces are the clock's own readings where the
// clock next changes by itself, so following them shows every reading the face shows.
#include "web/ClockCourse.h"

#include "TestDay.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;
using namespace tarnwick::web;
using test::after;
using test::t0;
using test::wallAt;

namespace {

class ClockCourseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::useUtc();
        look.showSecondsHand = true;
        look.hideSecondsAtHighSpeed = true;
        look.secondsHandThreshold = 10;
    }

    // The wall date that goes with an instant on the test day, with t0 at 09:00:00.
    static WallDate dateOf(Instant at)
    {
        return wallAt(32'400) + std::chrono::nanoseconds(at.nanoseconds - t0.nanoseconds);
    }

    ClockCourse courseAt(const ClockTime& clock, Instant at) const
    {
        return clockCourse(clock, at, dateOf(at), look);
    }

    // The course gives the clock's reading at every instant of the next `seconds`, changes included.
    void expectFollows(const ClockTime& clock, Instant from, double seconds) const
    {
        const ClockCourse course = courseAt(clock, from);
        for (int i = 0; i <= 400; ++i) {
            const Instant at = plusSeconds(from, seconds * i / 400);
            const double expected = clock.reading(at, dateOf(at)).seconds;
            ASSERT_NEAR(course.secondsAt(at), expected, 1e-6) << "at " << seconds * i / 400 << " s";
        }
    }

    FaceAppearance look;
};

} // namespace

TEST_F(ClockCourseTest, ALiveClockIsOnePieceOfWallTimeAtOne)
{
    const ClockCourse c = courseAt(ClockTime{}, t0);
    ASSERT_EQ(c.count, 1u);
    EXPECT_EQ(c.pieces[0], (CoursePiece{t0, 32'400, 1, 1, true, false, false, true}));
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
    EXPECT_FALSE(c.pieces[0].secondsHand); // above the threshold of 10
    EXPECT_EQ(c.pieces[1].from, after(180));
    EXPECT_NEAR(c.pieces[1].seconds, 36'000, 1e-9);
    EXPECT_EQ(c.pieces[1].rate, 1);
    EXPECT_TRUE(c.pieces[1].secondsHand);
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

TEST_F(ClockCourseTest, ACourseStaysTheSameUntilTheClockOrItsWallTimeChanges)
{
    ClockTime clock;
    clock.restartAt(3600, t0, 1, 3700);
    const ClockCourse sent = courseAt(clock, t0);
    EXPECT_TRUE(sameCourse(sent, courseAt(clock, after(30)), after(30), 0.0005));

    ClockTime faster = clock;
    faster.setSpeed(2, after(30), dateOf(after(30)));
    EXPECT_FALSE(sameCourse(sent, courseAt(faster, after(30)), after(30), 0.0005));

    // A live clock whose wall time is set forward by a second no longer follows the course sent.
    const ClockCourse live = courseAt(ClockTime{}, t0);
    const ClockCourse set = clockCourse(ClockTime{}, after(5), dateOf(after(6)), look);
    EXPECT_FALSE(sameCourse(live, set, after(5), 0.0005));
    EXPECT_TRUE(sameCourse(live, courseAt(ClockTime{}, after(5)), after(5), 0.0005));

    // A style that hides the seconds hand at this speed changes the course too.
    FaceAppearance hidden = look;
    hidden.showSecondsHand = false;
    EXPECT_FALSE(sameCourse(sent, clockCourse(clock, after(1), dateOf(after(1)), hidden), after(1), 0.0005));
}
