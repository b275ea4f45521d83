// The course the page follows: the clock's own, with the seconds hand's high-speed rule on each
// piece; and when a course sent to the pages no longer describes the clock.
#include "web/ViewCourse.h"

#include "TestDay.h"

#include <gtest/gtest.h>

namespace tarnwick::web {
namespace {

using test::after;
using test::t0;
using test::wallAt;

WallDate dateOf(Instant at)
{
    return wallAt(32'400) + std::chrono::nanoseconds(at.nanoseconds - t0.nanoseconds);
}

class ViewCourseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::useUtc();
        look.showSecondsHand = true;
        look.hideSecondsAtHighSpeed = true;
        look.secondsHandThreshold = 10;
    }

    ViewCourse courseAt(const ClockTime& clock, Instant at, const FaceAppearance& appearance) const
    {
        return viewCourse(ClockCourse::of(clock, at, dateOf(at)), appearance);
    }
    ViewCourse courseAt(const ClockTime& clock, Instant at) const { return courseAt(clock, at, look); }

    FaceAppearance look;
};

TEST_F(ViewCourseTest, TheSecondsHandFollowsTheMultiplierOfEachPiece)
{
    // From 09:00:00 to 10:00:00 at 20x (180 s), then at 1x to the stop at 10:05:00.
    ClockTime clock;
    clock.transitionToPlayback(20, 32'400, t0, 36'000);
    clock.setStopTarget(36'300, t0, dateOf(t0));
    const ViewCourse c = courseAt(clock, t0);
    ASSERT_EQ(c.course.count, 3u);
    EXPECT_FALSE(c.secondsHand[0]); // 20x: above the threshold of 10
    EXPECT_TRUE(c.secondsHand[1]);  // 1x
    EXPECT_TRUE(c.secondsHand[2]);  // stopped at 1x
}

TEST_F(ViewCourseTest, ACourseStaysTheSameUntilTheClockOrItsWallTimeOrTheStyleChanges)
{
    ClockTime clock;
    clock.restartAt(3600, t0, 1, 3700);
    const ViewCourse sent = courseAt(clock, t0);
    EXPECT_TRUE(sameCourse(sent, courseAt(clock, after(30)), after(30), 0.0005));

    ClockTime faster = clock;
    faster.setSpeed(2, after(30), dateOf(after(30)));
    EXPECT_FALSE(sameCourse(sent, courseAt(faster, after(30)), after(30), 0.0005));

    // A live clock whose wall time is set forward by a second no longer follows the course sent.
    const ViewCourse live = courseAt(ClockTime{}, t0);
    const ViewCourse set = viewCourse(ClockCourse::of(ClockTime{}, after(5), dateOf(after(6))), look);
    EXPECT_FALSE(sameCourse(live, set, after(5), 0.0005));
    EXPECT_TRUE(sameCourse(live, courseAt(ClockTime{}, after(5)), after(5), 0.0005));

    // A style that hides the seconds hand at this speed changes the course too.
    FaceAppearance hidden = look;
    hidden.showSecondsHand = false;
    EXPECT_FALSE(sameCourse(sent, courseAt(clock, after(1), hidden), after(1), 0.0005));
}

} // namespace
} // namespace tarnwick::web
