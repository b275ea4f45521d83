// The samples the generator makes of a course, read sample by sample: where each frame begins,
// and where the signal is silent, when the face jumps and when the graph's times move under a
// face that runs on.
#include "TestDay.h"
#include "clock/ClockCourse.h"
#include "timecode/LtcGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

using test::after;
using test::t0;
using test::wallAt;

constexpr int sampleRate = 48'000;
constexpr double fps = 25;

ClockCourse playbackFrom(double start, Instant at)
{
    ClockTime c;
    c.restartAt(start, at, 1, std::nullopt);
    return ClockCourse::of(c, at, wallAt(32'400));
}

// Samples made one at a time (as if each were the first of a buffer), so that the sample every
// frame begins on is known exactly.
class Feed {
public:
    struct Begin {
        std::size_t sample;
        Instant at;
        std::int64_t frame;
    };

    // `count` samples from `first` on, each 1/48,000 s after the one before.
    void run(Instant first, std::size_t count, const ClockCourse& course)
    {
        for (std::size_t i = 0; i < count; ++i) {
            const Instant at{first.nanoseconds + std::llround(double(i) * 1e9 / sampleRate)};
            float sample = 0;
            const std::uint64_t before = generator_.framesBegun();
            generator_.fill(std::span<float>(&sample, 1), at, course, {TimecodeRate::fps25, -18, sampleRate});
            if (generator_.framesBegun() != before)
                begins.push_back({samples.size(), at, generator_.lastFrame()});
            samples.push_back(sample);
        }
    }

    // The longest run of silent samples from sample `from` on.
    std::size_t longestSilence(std::size_t from) const
    {
        std::size_t longest = 0, current = 0;
        for (std::size_t i = from; i < samples.size(); ++i) {
            current = samples[i] == 0.0f ? current + 1 : 0;
            longest = std::max(longest, current);
        }
        return longest;
    }

    std::vector<float> samples;
    std::vector<Begin> begins;

private:
    LtcGenerator generator_;
};

// How far (in seconds) the face is from the nearest frame's beat at an instant.
double offBeat(const ClockCourse& course, Instant at)
{
    const double x = course.secondsAt(at) * fps;
    return (x - std::round(x)) / fps;
}

// A restart whose new time lands just short of where the running frame would end (within the
// stretch a run allows) still ends the run: silence, then the first frame on the new beat.
TEST(LtcGenerator, AJumpRestartsOnTheNewBeatWhereverItLands)
{
    test::useUtc();
    for (const double shortOfBeat : {0.0015, 0.0019, 0.019}) {
        SCOPED_TRACE(shortOfBeat);
        ASSERT_TRUE(LtcGenerator().isValid());
        Feed feed;
        const ClockCourse before = playbackFrom(36'000, t0);
        feed.run(t0, 24'480, before); // 0.51 s: in the middle of the frame 0.48 .. 0.52
        const Instant jump = after(0.51);
        // At the running frame's end (0.52 s) the new face is `shortOfBeat` before a beat.
        const ClockCourse now = playbackFrom(50'000.04 - shortOfBeat - 0.01, jump);
        const std::size_t jumpSample = feed.samples.size();
        feed.run(jump, 24'000, now);

        const auto first = std::find_if(feed.begins.begin(), feed.begins.end(),
                                        [&](const Feed::Begin& b) { return b.sample >= jumpSample; });
        ASSERT_NE(first, feed.begins.end());
        EXPECT_EQ(first->frame, 1'250'001) << "the frame of 13:53:20:01";
        EXPECT_LE(std::fabs(offBeat(now, first->at)), 1.0 / sampleRate) << "on the new beat";
        for (auto b = first + 1; b != feed.begins.end(); ++b) {
            EXPECT_EQ(b->frame, (b - 1)->frame + 1);
            EXPECT_LE(std::fabs(offBeat(now, b->at)), 1.0 / sampleRate);
        }
    }
}

// The graph changed its driver, or lost or repeated a cycle: the next buffer's first sample is
// heard earlier or later than where the last one ended, while the face runs on. The code goes on
// without a silent sample, the labels follow the face, and within half a second every frame is
// on its beat again.
TEST(LtcGenerator, MovedGraphTimesNeitherSilenceNorStrayFromTheFace)
{
    test::useUtc();
    for (const double moved : {-0.042'666'666, -0.003, 0.0025, 0.021'333, 0.2}) {
        SCOPED_TRACE(moved);
        Feed feed;
        const ClockCourse course = playbackFrom(36'000, t0);
        feed.run(t0, 48'000, course);
        const std::size_t runOn = feed.samples.size();
        const Instant resumed = plusSeconds(after(1), moved);
        feed.run(resumed, 48'000, course);

        EXPECT_EQ(feed.longestSilence(runOn - 2'000), 0u) << "no break in the signal";
        const std::size_t firstAfter =
            std::size_t(std::find_if(feed.begins.begin(), feed.begins.end(),
                                     [&](const Feed::Begin& b) { return b.sample >= runOn; }) -
                        feed.begins.begin());
        for (std::size_t i = firstAfter; i < feed.begins.size(); ++i) {
            const Feed::Begin& b = feed.begins[i];
            // The face's own frame, give or take the one it is closest to meanwhile.
            const double face = course.secondsAt(b.at) * fps;
            EXPECT_LE(std::fabs(double(b.frame) - face), 1.0) << "frame " << b.frame << " at " << face;
            if (b.at > plusSeconds(resumed, 0.5)) {
                EXPECT_LE(std::fabs(offBeat(course, b.at)), 1.0 / sampleRate);
            }
        }
    }
}

} // namespace
} // namespace tarnwick
