// Which face follows from a list of decoded frames, each stamped with the instant its first
// sample entered the graph: lock, speed and direction, jumps, the code stopping and returning.
#include "TestDay.h"
#include "timecode/ChaseFollower.h"
#include "timecode/Timecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

using test::after;
using Kind = ChaseFollower::Step::Kind;
using State = ChaseFollower::State;

// Frames as a sender running at `speed` (negative: reverse) from the frame `from` sends them,
// `count` of them, the first at `at` seconds after t0. At other speeds than 1 each frame keeps its
// normal length and carries the time at its start, as our own output sends them.
std::vector<StampedFrame> run(TimecodeRate rate, std::int64_t from, double speed, int count, double at = 0)
{
    std::vector<StampedFrame> frames;
    const double length = 1 / framesPerSecond(rate);
    for (int i = 0; i < count; ++i) {
        const double faceFrames = double(from) + speed * i;
        const bool reverse = speed < 0;
        // Read backwards, a frame's first sample is its end: the label is the frame before.
        const auto label = std::int64_t(std::floor(faceFrames + 1e-9)) - (reverse ? 1 : 0);
        frames.push_back({after(at + i * length), label, rate, reverse});
    }
    return frames;
}

std::vector<ChaseFollower::Step> takeAll(ChaseFollower& f, const std::vector<StampedFrame>& frames)
{
    std::vector<ChaseFollower::Step> steps;
    for (const auto& frame : frames)
        steps.push_back(f.take(frame));
    return steps;
}

struct LockCase {
    std::string name;
    TimecodeRate rate;
    double speed;
    Direction direction;
};

// The second frame that follows the first locks; from then on the face runs with the code at its
// speed and direction and meets every frame at the frame's instant.
TEST(ChaseFollower, LocksAndRunsWithTheCode)
{
    const std::vector<LockCase> cases = {
        {"24 fps", TimecodeRate::fps24, 1, Direction::forward},
        {"25 fps", TimecodeRate::fps25, 1, Direction::forward},
        {"29.97 drop-frame", TimecodeRate::fps2997drop, 1, Direction::forward},
        {"30 fps", TimecodeRate::fps30, 1, Direction::forward},
        {"2x", TimecodeRate::fps25, 2, Direction::forward},
        {"half speed", TimecodeRate::fps25, 0.5, Direction::forward},
        // Labels the face is in at each frame's start: a whole frame apart from the face at times.
        {"1.5x", TimecodeRate::fps25, 1.5, Direction::forward},
        {"0.75x", TimecodeRate::fps24, 0.75, Direction::forward},
        {"reverse", TimecodeRate::fps25, 1, Direction::reverse},
        {"reverse at 2x", TimecodeRate::fps30, 2, Direction::reverse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChaseFollower f;
        const double signedSpeed = c.direction == Direction::reverse ? -c.speed : c.speed;
        const std::int64_t start = std::llround(36'000 * framesPerSecond(c.rate));
        const auto frames = run(c.rate, start, signedSpeed, 40);
        const auto steps = takeAll(f, frames);
        // Below 1x a frame repeats the one before: locked on the first that moves on.
        const std::size_t lockAt = c.speed < 1 ? 2 : 1;
        for (std::size_t i = 0; i < lockAt; ++i)
            EXPECT_EQ(steps[i].kind, Kind::none) << i;
        EXPECT_EQ(steps[lockAt].kind, Kind::lock);
        for (std::size_t i = lockAt + 1; i < steps.size(); ++i)
            EXPECT_EQ(steps[i].kind,
                      frames[i].frameOfDay == frames[i - 1].frameOfDay ? Kind::none : Kind::follow)
                << i;
        EXPECT_EQ(f.state(), State::locked);
        EXPECT_EQ(f.rate(), c.rate);
        // Measured over the frames of the last second; at 1x exactly 1x.
        EXPECT_NEAR(f.motion().speed, c.speed, c.speed == 1 ? 0 : 0.05);
        EXPECT_EQ(f.motion().direction, c.direction);
        // Smoothly: at 1x each frame moves the face by no more than rounding; at other speeds by
        // no more than a quarter of a frame (the face stays within each frame as the speed settles).
        ChaseFollower again;
        double largest = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const double before = again.faceAt(frames[i].start);
            const auto step = again.take(frames[i]);
            if (step.kind == Kind::follow && i > 20)
                largest = std::max(largest, std::fabs(step.motion.seconds - before));
        }
        const double length = 1 / framesPerSecond(c.rate);
        EXPECT_LT(largest, c.speed == 1 ? 1e-6 : length / 4) << "no visible step per frame";
        // Half a frame after the last frame's instant, the face is where the sender's face is.
        const double sender = (double(start) + signedSpeed * 39.5) * length;
        const Instant between = plusSeconds(frames.back().start, length / 2);
        // Within the frame the code is in (exactly where the labels name the face's own time).
        EXPECT_NEAR(f.faceAt(between), sender, c.speed == 1 ? 1e-6 : length);
    }
}

// The same frames arriving with the jitter of a busy graph: the face is set to each frame's time
// at its instant, so it never strays by more than that jitter, and 1x stays exactly 1x.
TEST(ChaseFollower, FramesWithJitterKeepTheFaceOnEachFrame)
{
    ChaseFollower f;
    auto frames = run(TimecodeRate::fps25, 900'000, 1, 50);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i].start = plusSeconds(frames[i].start, (i % 3 == 0 ? 0.0004 : -0.0003));
    takeAll(f, frames);
    EXPECT_EQ(f.motion().speed, 1);
    EXPECT_NEAR(f.faceAt(frames.back().start), secondsOfFrame(frames.back().frameOfDay, TimecodeRate::fps25),
                1e-9);
}

struct JumpCase {
    std::string name;
    std::int64_t skipBy; // frames beyond the next one
    Kind expected;
};

// More than two frames from where the face is, the code jumped: the face is set to it at once.
// Within two it is the code's own wobble, followed as any frame.
TEST(ChaseFollower, AJumpOfMoreThanTwoFramesSetsTheFace)
{
    const std::vector<JumpCase> cases = {
        {"the next frame", 0, Kind::follow}, {"two frames on", 2, Kind::follow},
        {"three frames on", 3, Kind::jump},  {"three frames back", -3, Kind::jump},
        {"an hour on", 90'000, Kind::jump},  {"across midnight", 2'159'999 - 900'010, Kind::jump},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChaseFollower f;
        takeAll(f, run(TimecodeRate::fps25, 900'000, 1, 10));
        const StampedFrame next{after(0.4), (900'010 + c.skipBy) % 2'160'000, TimecodeRate::fps25, false};
        const auto step = f.take(next);
        EXPECT_EQ(step.kind, c.expected);
        EXPECT_NEAR(step.motion.seconds, secondsOfFrame(next.frameOfDay, TimecodeRate::fps25), 1e-9);
        EXPECT_EQ(step.motion.at, next.start);
        EXPECT_EQ(f.state(), State::locked);
        // After a jump the code runs on from there.
        const auto after = f.take(
            {plusSeconds(next.start, 0.04), (next.frameOfDay + 1) % 2'160'000, TimecodeRate::fps25, false});
        EXPECT_EQ(after.kind, Kind::follow);
    }
}

struct StopCase {
    std::string name;
    double freewheel;
    double holdAfter; // seconds after the last frame the face holds
};

// A jump to where the code runs the other way (a sender restarted in reverse): the frame after the
// one jumped to gives the new direction, not another jump.
TEST(ChaseFollower, AfterAJumpTheNextFrameTellsTheNewDirection)
{
    ChaseFollower f;
    takeAll(f, run(TimecodeRate::fps25, 900'000, 1, 10));
    const auto back = takeAll(f, run(TimecodeRate::fps25, 800'000, -1, 10, 0.4));
    EXPECT_EQ(back[0].kind, Kind::jump);
    for (std::size_t i = 1; i < back.size(); ++i)
        EXPECT_EQ(back[i].kind, Kind::follow) << i;
    EXPECT_EQ(f.motion().direction, Direction::reverse);
    EXPECT_EQ(f.motion().speed, 1);
}

// The code stops: after three frames' time at half speed without one the face freewheels at its
// last speed for the freewheel time, then holds where it stands; code that returns locks again.
TEST(ChaseFollower, TheCodeStoppingFreewheelsThenHoldsAndReturningLocks)
{
    const std::vector<StopCase> cases = {
        {"the default second", 1, 0.24 + 1},
        {"a quarter second", 0.25, 0.24 + 0.25},
        {"hold at once", 0, 0.24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChaseFollower f(c.freewheel);
        const auto frames = run(TimecodeRate::fps25, 900'000, 1, 10); // the last at 0.36 s
        takeAll(f, frames);
        const Instant last = frames.back().start;
        EXPECT_EQ(f.check(plusSeconds(last, 0.2)).kind, Kind::none);
        EXPECT_EQ(f.state(), State::locked) << "a frame at half speed may still come";
        std::optional<ChaseFollower::Step> held;
        for (double t = 0.2; t < 2.5 && !held; t += 0.01) {
            const auto step = f.check(plusSeconds(last, t));
            if (step.kind == Kind::hold) {
                held = step;
                EXPECT_NEAR(t, c.holdAfter, 0.011);
            } else {
                EXPECT_EQ(step.kind, Kind::none);
                if (t > 0.25) {
                    EXPECT_EQ(f.state(), State::freewheeling) << t;
                }
            }
        }
        ASSERT_TRUE(held);
        EXPECT_EQ(f.state(), State::holding);
        // It holds the time the face had reached, freewheeling at 1x from the last frame.
        EXPECT_NEAR(held->motion.seconds, 36'000.36 + elapsedSeconds(last, held->motion.at), 1e-6);
        EXPECT_EQ(f.check(plusSeconds(last, 5)).kind, Kind::none);

        // Back, from somewhere else: two frames lock again.
        const auto back = takeAll(f, run(TimecodeRate::fps25, 1'000'000, 1, 3, 10));
        EXPECT_EQ(back[0].kind, Kind::none);
        EXPECT_EQ(back[1].kind, Kind::lock);
        EXPECT_EQ(f.state(), State::locked);
    }
}

// Frames reach the chase half a second after their start, four at a time (a graph with a long
// cycle): that is no stop; the stop is judged from when frames were last heard.
TEST(ChaseFollower, FramesHeardLateInBurstsAreNoStop)
{
    ChaseFollower f;
    const auto frames = run(TimecodeRate::fps25, 900'000, 1, 40);
    Instant heard;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        heard = plusSeconds(frames[i / 4 * 4 + 3].start, 0.5); // with the last of its burst
        f.take(frames[i], heard);
        EXPECT_EQ(f.check(plusSeconds(heard, 0.15)).kind, Kind::none);
        if (i > 0) {
            EXPECT_EQ(f.state(), State::locked) << i;
        }
    }
    EXPECT_EQ(f.check(plusSeconds(heard, 0.2)).kind, Kind::none);
    EXPECT_EQ(f.state(), State::locked);
    f.check(plusSeconds(heard, 0.25));
    EXPECT_EQ(f.state(), State::freewheeling);
}

// While freewheeling, the code coming back where the face has got to is followed without a stop;
// from elsewhere it is a jump.
TEST(ChaseFollower, CodeBackWhileFreewheelingRunsOnOrJumps)
{
    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere);
        ChaseFollower f(1);
        takeAll(f, run(TimecodeRate::fps25, 900'000, 1, 10));
        ASSERT_EQ(f.check(after(0.7)).kind, Kind::none);
        ASSERT_EQ(f.state(), State::freewheeling);
        const std::int64_t frame = elsewhere ? 950'000 : 900'020; // 36'000.8
        EXPECT_EQ(f.take({after(0.8), frame, TimecodeRate::fps25, false}).kind,
                  elsewhere ? Kind::jump : Kind::follow);
        EXPECT_EQ(f.state(), State::locked);
    }
}

TEST(ChaseFollower, FramesThatDoNotFollowOneAnotherNeverLock)
{
    ChaseFollower f;
    std::vector<StampedFrame> noise;
    for (int i = 0; i < 20; ++i)
        noise.push_back(
            {after(i * 0.04), std::int64_t(900'000 + (i * 7919) % 5000), TimecodeRate::fps25, false});
    for (const auto& step : takeAll(f, noise))
        EXPECT_EQ(step.kind, Kind::none);
    EXPECT_EQ(f.state(), State::waiting);
}

struct RateCase {
    bool dropFrame;
    int highest;
    int wrap;
    double heard;
    TimecodeRate expected;
};

TEST(ChaseFollower, TheRateASignalCarries)
{
    const std::vector<RateCase> cases = {
        {true, 3, -1, 29.97, TimecodeRate::fps2997drop},
        {true, -1, -1, 15, TimecodeRate::fps2997drop},
        // The numbers wrapped: settled, whatever the speed.
        {false, 29, 29, 15, TimecodeRate::fps30},
        {false, 24, 24, 50, TimecodeRate::fps25},
        {false, 23, 23, 48, TimecodeRate::fps24},
        // Not yet: the rates the numbers allow, the nearest to what is heard.
        {false, 24, -1, 30, TimecodeRate::fps30},
        {false, 24, -1, 25, TimecodeRate::fps25},
        {false, 26, -1, 25, TimecodeRate::fps30},
        {false, 10, -1, 24.1, TimecodeRate::fps24},
        {false, 10, -1, 25.2, TimecodeRate::fps25},
        {false, -1, -1, 0, TimecodeRate::fps24},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recognisedRate(c.dropFrame, c.highest, c.wrap, c.heard), c.expected)
            << c.dropFrame << " " << c.highest << " " << c.wrap << " " << c.heard;
}

// A signal's frames read one after another: the rate follows from the numbers, settled once they
// wrap; a label no rate uses is dropped.
TEST(ChaseFollower, TheReaderSettlesTheRateAsTheNumbersCome)
{
    struct Read {
        Timecode label;
        bool dropFrame;
        double heard;
        std::optional<TimecodeRate> rate; // none: dropped
    };
    const std::vector<std::pair<std::string, std::vector<Read>>> signals = {
        {"25 fps at twice its speed: 30 by its length until the numbers wrap at 24",
         {{{10, 0, 0, 22}, false, 50, TimecodeRate::fps30},
          {{10, 0, 0, 24}, false, 50, TimecodeRate::fps30},
          {{10, 0, 1, 0}, false, 50, TimecodeRate::fps25},
          {{10, 0, 1, 2}, false, 50, TimecodeRate::fps25}}},
        {"30 fps from frame 20 on",
         {{{10, 0, 0, 20}, false, 30, TimecodeRate::fps30},
          {{10, 0, 0, 27}, false, 30, TimecodeRate::fps30},
          {{10, 0, 1, 0}, false, 30, TimecodeRate::fps30}}},
        {"drop-frame, whatever its speed", {{{10, 1, 0, 2}, true, 15, TimecodeRate::fps2997drop}}},
        {"a label drop-frame skips", {{{10, 1, 0, 0}, true, 30, std::nullopt}}},
        {"garbled numbers",
         {{{10, 0, 0, 31}, false, 25, std::nullopt}, {{10, 0, 0, -1}, false, 25, std::nullopt}}},
        {"24 fps wrapping backwards",
         {{{10, 0, 1, 0}, false, 24, TimecodeRate::fps24}, {{10, 0, 0, 23}, false, 24, TimecodeRate::fps24}}},
    };
    for (const auto& [name, reads] : signals) {
        SCOPED_TRACE(name);
        SignalReader reader;
        for (const auto& r : reads) {
            const auto got = reader.read({test::t0, r.label, r.dropFrame, false, r.heard});
            ASSERT_EQ(got.has_value(), r.rate.has_value()) << r.label.frames;
            if (got) {
                EXPECT_EQ(got->rate, *r.rate) << r.label.frames;
                EXPECT_EQ(got->frameOfDay, *frameOfTimecode(r.label, *r.rate));
            }
        }
    }
}

} // namespace
} // namespace tarnwick
