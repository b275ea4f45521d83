// Which timecode a frame carries: the frame (or silence) planned at an instant from the clock's
// course, as tables.
#include "TestDay.h"
#include "clock/ClockCourse.h"
#include "timecode/FramePlan.h"
#include "timecode/Timecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

using test::after;
using test::t0;
using test::wallAt;

class FramePlanTest : public testing::Test {
protected:
    void SetUp() override { test::useUtc(); }
};

ClockTime playback(double start, double speed, Direction direction = Direction::forward)
{
    ClockTime c;
    c.direction = direction;
    c.restartAt(start, t0, speed, std::nullopt);
    return c;
}

struct PlanCase {
    std::string name;
    ClockTime clock;
    TimecodeRate rate;
    double at; // seconds after t0 the frame's first sample is heard
    bool afterSilence;
    FramePlan expected; // samples at 48 kHz
};

TEST_F(FramePlanTest, TheFrameEachInstantCarries)
{
    const double n25 = 1'920; // samples in a 25 fps frame
    const double n2997 = 48'000 / 29.97;
    ClockTime paused = playback(36'000, 1);
    paused.togglePlayback(t0, wallAt(32'400));

    const std::vector<PlanCase> cases = {
        {"1x on the beat", playback(36'000, 1), TimecodeRate::fps25, 0, false, {false, 900'000, n25}},
        // Off the beat by 1 ms (drift): this frame is shortened or lengthened to meet the next beat.
        {"1x a little late",
         playback(36'000.001, 1),
         TimecodeRate::fps25,
         0,
         false,
         {false, 900'000, n25 - 48}},
        {"1x a little early",
         playback(35'999.999, 1),
         TimecodeRate::fps25,
         0,
         false,
         {false, 900'000, n25 + 48}},
        // Further off while the face runs on (the graph's times moved): the nearest frame, made at
        // most 5 % shorter or longer, so the run goes on and comes back on the beat.
        {"1x off the beat by 8 ms",
         playback(36'000.008, 1),
         TimecodeRate::fps25,
         0,
         false,
         {false, 900'000, 0.95 * n25}},
        {"1x off the beat by 30 ms",
         playback(36'000.03, 1),
         TimecodeRate::fps25,
         0,
         false,
         {false, 900'001, 1.05 * n25}},
        // After a jump (planned as after silence): silence until the next beat, however close.
        {"1x after a jump", playback(36'000.008, 1), TimecodeRate::fps25, 0, true, {true, 0, 0.8 * n25}},
        {"1x after a jump, nearly a frame in",
         playback(36'000.03, 1),
         TimecodeRate::fps25,
         0,
         true,
         {true, 0, 0.25 * n25}},
        {"1x after a jump 1.5 ms before a beat",
         playback(36'000.0385, 1),
         TimecodeRate::fps25,
         0,
         true,
         {true, 0, 72}},
        {"1x after silence", playback(36'000.001, 1), TimecodeRate::fps25, 0, true, {true, 0, n25 - 48}},
        {"1x after silence, on the beat",
         playback(36'000, 1),
         TimecodeRate::fps25,
         0,
         true,
         {false, 900'000, n25}},
        {"live", ClockTime{}, TimecodeRate::fps30, 0, false, {false, 32'400 * 30, 1'600}},
        // Other speeds and reverse: normal frames, each the frame the face time is in.
        {"2x", playback(36'000, 2), TimecodeRate::fps25, 0.015, false, {false, 900'000, n25}},
        {"2x a frame later", playback(36'000, 2), TimecodeRate::fps25, 0.04, false, {false, 900'002, n25}},
        {"reverse",
         playback(36'000.03, 1, Direction::reverse),
         TimecodeRate::fps25,
         0,
         false,
         {false, 900'000, n25}},
        {"reverse a frame later",
         playback(36'000.03, 1, Direction::reverse),
         TimecodeRate::fps25,
         0.04,
         false,
         {false, 899'999, n25}},
        {"paused", paused, TimecodeRate::fps25, 1, false, {true, 0, n25}},
        // Midnight: the last frame of the day, then the first.
        {"last frame of the day",
         playback(86'399.96, 1),
         TimecodeRate::fps25,
         0,
         false,
         {false, 2'159'999, n25}},
        {"first frame of the day", playback(86'399.96, 1), TimecodeRate::fps25, 0.04, false, {false, 0, n25}},
        {"drop-frame, ten minutes",
         playback(600, 1),
         TimecodeRate::fps2997drop,
         0,
         false,
         {false, 17'982, n2997}},
        {"drop-frame, eleven minutes",
         playback(19'780 / 29.97, 1),
         TimecodeRate::fps2997drop,
         0,
         false,
         {false, 19'780, n2997}},
        {"drop-frame wraps at midnight",
         playback(86'399.99, 1),
         TimecodeRate::fps2997drop,
         0.01,
         false,
         {false, 0, n2997}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ClockCourse course = ClockCourse::of(c.clock, t0, wallAt(32'400));
        const FramePlan plan = planFrame(course, c.rate, after(c.at), 48'000, c.afterSilence);
        EXPECT_EQ(plan.silent, c.expected.silent);
        if (!plan.silent) {
            EXPECT_EQ(plan.frameOfDay, c.expected.frameOfDay);
        }
        EXPECT_NEAR(plan.samples, c.expected.samples, 1e-3);
    }
}

struct JumpCase {
    std::string name;
    ClockTime before;
    ClockTime now;
    double at;
    bool jumped;
};

// Which handing-over of a new course moves the face: any change of its reading, also one that
// lands close to where the face would have been; not a course taken again of the same clock.
TEST_F(FramePlanTest, WhichNewCourseIsAJump)
{
    ClockTime paused = playback(36'000, 1);
    paused.togglePlayback(after(1), wallAt(32'401));
    ClockTime twice = playback(36'000, 1);
    twice.setSpeed(2, after(1), wallAt(32'401));
    const std::vector<JumpCase> cases = {
        {"the same playback", playback(36'000, 1), playback(36'000, 1), 1, false},
        {"a restart 1.5 ms on", playback(36'000, 1), playback(36'000.0015, 1), 1, true},
        {"a restart 0.1 ms on", playback(36'000, 1), playback(36'000.0001, 1), 1, false},
        {"a restart far off", playback(36'000, 1), playback(55'800, 1), 1, true},
        {"paused where it stood", playback(36'000, 1), paused, 1, true},
        {"a new speed from where it stands", playback(36'000, 1), twice, 1, false},
        {"across midnight", playback(86'399.9, 1), playback(86'399.9, 1), 0.2, false},
        {"live, taken again", ClockTime{}, ClockTime{}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ClockCourse before = ClockCourse::of(c.before, t0, wallAt(32'400));
        const ClockCourse now = ClockCourse::of(c.now, after(c.at), wallAt(32'400 + c.at));
        EXPECT_EQ(faceJumped(before, now, after(c.at)), c.jumped);
    }
}

// At 1x a run of frames planned back to back, each starting where the last ended (in whole
// samples, as they are sent), keeps to the beat: the labels run on one by one and every frame
// begins within a sample of its own face time, also across midnight and a drop-frame minute.
TEST_F(FramePlanTest, FramesPlannedBackToBackKeepTheBeat)
{
    for (const TimecodeRate rate : allCases<TimecodeRate>()) {
        SCOPED_TRACE(std::string(rawText(rate)));
        const ClockTime clock = playback(86'340.013, 1); // 23:59:00, a little after a beat
        const ClockCourse course = ClockCourse::of(clock, t0, wallAt(0));
        const double sampleRate = 44'100;
        std::int64_t position = 0; // samples since t0
        bool afterSilence = true;
        std::optional<std::int64_t> previous;
        for (int i = 0; i < 3'000; ++i) {
            const Instant at = plusSeconds(t0, double(position) / sampleRate);
            const FramePlan plan = planFrame(course, rate, at, sampleRate, afterSilence);
            if (!plan.silent) {
                if (previous) {
                    ASSERT_EQ(plan.frameOfDay, (*previous + 1) % framesPerDay(rate)) << i;
                }
                const double face = course.secondsAt(at);
                const double beat =
                    plan.frameOfDay == 0 && face > 43'200 ? 86'400 : secondsOfFrame(plan.frameOfDay, rate);
                if (previous) {
                    ASSERT_NEAR(face, beat, 1.0 / sampleRate) << i;
                }
                previous = plan.frameOfDay;
            }
            afterSilence = plan.silent;
            position += std::llround(plan.samples);
        }
        EXPECT_TRUE(previous.has_value());
    }
}

} // namespace
} // namespace tarnwick
