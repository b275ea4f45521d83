// Timecode labels and the frames of the day they name, at every rate; drop-frame numbering.
#include "timecode/Timecode.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnwick {
namespace {

struct LabelCase {
    TimecodeRate rate;
    std::int64_t frame;
    Timecode label;
};

TEST(TimecodeLabels, FramesOfTheDayAndTheirLabels)
{
    const std::vector<LabelCase> cases = {
        {TimecodeRate::fps25, 0, {0, 0, 0, 0}},
        {TimecodeRate::fps25, 24, {0, 0, 0, 24}},
        {TimecodeRate::fps25, 25, {0, 0, 1, 0}},
        {TimecodeRate::fps25, 900'000, {10, 0, 0, 0}},
        {TimecodeRate::fps25, 2'159'999, {23, 59, 59, 24}},
        {TimecodeRate::fps24, 86'399, {0, 59, 59, 23}},
        {TimecodeRate::fps30, 108'000, {1, 0, 0, 0}},
        {TimecodeRate::fps30, 2'591'999, {23, 59, 59, 29}},
        // Drop-frame: minute 0 keeps every label, minute 1 starts at ;02.
        {TimecodeRate::fps2997drop, 1'799, {0, 0, 59, 29}},
        {TimecodeRate::fps2997drop, 1'800, {0, 1, 0, 2}},
        {TimecodeRate::fps2997drop, 3'597, {0, 1, 59, 29}},
        {TimecodeRate::fps2997drop, 3'598, {0, 2, 0, 2}},
        // The tenth minute keeps ;00 and ;01; the next one drops them again.
        {TimecodeRate::fps2997drop, 17'981, {0, 9, 59, 29}},
        {TimecodeRate::fps2997drop, 17'982, {0, 10, 0, 0}},
        {TimecodeRate::fps2997drop, 17'983, {0, 10, 0, 1}},
        {TimecodeRate::fps2997drop, 19'781, {0, 10, 59, 29}},
        {TimecodeRate::fps2997drop, 19'782, {0, 11, 0, 2}},
        {TimecodeRate::fps2997drop, 107'892, {1, 0, 0, 0}},
        {TimecodeRate::fps2997drop, 2'589'407, {23, 59, 59, 29}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(timecodeText(c.label, c.rate));
        EXPECT_EQ(timecodeOfFrame(c.frame, c.rate), c.label);
        EXPECT_EQ(frameOfTimecode(c.label, c.rate), c.frame);
    }
}

TEST(TimecodeLabels, CountsFoldIntoTheDay)
{
    EXPECT_EQ(timecodeOfFrame(2'160'000, TimecodeRate::fps25), (Timecode{0, 0, 0, 0}));
    EXPECT_EQ(timecodeOfFrame(-1, TimecodeRate::fps25), (Timecode{23, 59, 59, 24}));
    EXPECT_EQ(timecodeOfFrame(2'589'408, TimecodeRate::fps2997drop), (Timecode{0, 0, 0, 0}));
    EXPECT_EQ(timecodeOfFrame(-1, TimecodeRate::fps2997drop), (Timecode{23, 59, 59, 29}));
}

// Every frame of a drop-frame day: labels rise one by one, and the only ones left out are ;00 and
// ;01 at the start of each minute that is not a tenth.
TEST(TimecodeLabels, DropFrameSkipsExactlyTheFirstTwoLabelsOfNineMinutesInTen)
{
    const TimecodeRate rate = TimecodeRate::fps2997drop;
    ASSERT_EQ(framesPerDay(rate), 2'589'408);
    std::int64_t skipped = 0;
    Timecode previous = timecodeOfFrame(0, rate);
    for (std::int64_t n = 1; n < framesPerDay(rate); ++n) {
        const Timecode label = timecodeOfFrame(n, rate);
        ASSERT_EQ(frameOfTimecode(label, rate), n);
        // What the label after `previous` would be at 30 labels a second.
        Timecode next = previous;
        if (++next.frames == 30) {
            next.frames = 0;
            if (++next.seconds == 60) {
                next.seconds = 0;
                if (++next.minutes == 60) {
                    next.minutes = 0;
                    ++next.hours;
                }
            }
        }
        if (label != next) {
            ASSERT_EQ(next.seconds, 0);
            ASSERT_EQ(next.frames, 0);
            ASSERT_NE(next.minutes % 10, 0);
            next.frames = 2;
            ASSERT_EQ(label, next);
            ++skipped;
        }
        previous = label;
    }
    EXPECT_EQ(skipped, 24 * 54);
}

TEST(TimecodeLabels, LabelsNoRateUsesNameNoFrame)
{
    EXPECT_EQ(frameOfTimecode({0, 1, 0, 0}, TimecodeRate::fps2997drop), std::nullopt);
    EXPECT_EQ(frameOfTimecode({0, 1, 0, 1}, TimecodeRate::fps2997drop), std::nullopt);
    EXPECT_EQ(frameOfTimecode({0, 1, 0, 0}, TimecodeRate::fps30), 1'800);
    EXPECT_EQ(frameOfTimecode({0, 0, 0, 25}, TimecodeRate::fps25), std::nullopt);
    EXPECT_EQ(frameOfTimecode({0, 0, 0, 24}, TimecodeRate::fps24), std::nullopt);
    EXPECT_EQ(frameOfTimecode({24, 0, 0, 0}, TimecodeRate::fps25), std::nullopt);
    EXPECT_EQ(frameOfTimecode({0, 60, 0, 0}, TimecodeRate::fps25), std::nullopt);
}

// At exactly 29.97 frames a second a drop-frame label that opens a ten-minute block is on its
// second, and the day ends on a frame boundary.
TEST(TimecodeLabels, FramesBeginAtTheirFaceTime)
{
    EXPECT_EQ(secondsOfFrame(900'000, TimecodeRate::fps25), 36'000.0);
    EXPECT_EQ(secondsOfFrame(17'982, TimecodeRate::fps2997drop), 600.0);
    EXPECT_EQ(
        secondsOfFrame(*frameOfTimecode({10, 0, 0, 0}, TimecodeRate::fps2997drop), TimecodeRate::fps2997drop),
        36'000.0);
    EXPECT_DOUBLE_EQ(secondsOfFrame(framesPerDay(TimecodeRate::fps2997drop) - 1, TimecodeRate::fps2997drop),
                     86'400.0 - 1 / 29.97);
    EXPECT_EQ(timecodeText({1, 2, 3, 4}, TimecodeRate::fps25), "01:02:03:04");
    EXPECT_EQ(timecodeText({1, 2, 3, 4}, TimecodeRate::fps2997drop), "01:02:03;04");
}

} // namespace
} // namespace tarnwick
