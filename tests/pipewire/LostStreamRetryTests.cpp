// When a stream lost to its daemon is tried again, on a time source moved by hand.
#include "TestDay.h"
#include "clock/TimeSource.h"
#include "pipewire/LostStreamRetry.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

class LostStreamRetryTest : public testing::Test {
protected:
    ManualTimeSource time_{test::t0, test::wallAt(0)};
    LostStreamRetry retry_{time_};
};

TEST_F(LostStreamRetryTest, NothingLostIsNeverTried)
{
    EXPECT_FALSE(retry_.isLost());
    time_.advance(60);
    EXPECT_FALSE(retry_.takeTry());
}

TEST_F(LostStreamRetryTest, TriedEveryIntervalFromTheLossOn)
{
    time_.advance(0.5); // the loss is timed from when it is noted, not from any earlier instant
    retry_.noteLost();
    EXPECT_TRUE(retry_.isLost());
    time_.advance(1.999);
    EXPECT_FALSE(retry_.takeTry());
    time_.advance(0.001);
    EXPECT_TRUE(retry_.takeTry());
    EXPECT_FALSE(retry_.takeTry()) << "one try per turn";
    // A try that fails at once leaves it lost: the next comes a whole interval after this one,
    // even when passes come late.
    time_.advance(2.5);
    EXPECT_TRUE(retry_.takeTry());
    time_.advance(1.9);
    EXPECT_FALSE(retry_.takeTry());
    time_.advance(0.1);
    EXPECT_TRUE(retry_.takeTry());
    EXPECT_TRUE(retry_.isLost());
}

// A try that made a stream which then never got ready is noted as a loss again: the wait starts
// afresh from when that was seen, not from the try.
TEST_F(LostStreamRetryTest, ATryThatComesToNothingLaterWaitsAWholeIntervalAgain)
{
    retry_.noteLost();
    time_.advance(2);
    ASSERT_TRUE(retry_.takeTry());
    time_.advance(1.5);
    retry_.noteLost();
    time_.advance(1.999);
    EXPECT_FALSE(retry_.takeTry());
    time_.advance(0.001);
    EXPECT_TRUE(retry_.takeTry());
}

TEST_F(LostStreamRetryTest, ClearedItIsTriedNoMore)
{
    retry_.noteLost();
    retry_.clear();
    EXPECT_FALSE(retry_.isLost());
    time_.advance(10);
    EXPECT_FALSE(retry_.takeTry());
}

} // namespace
} // namespace tarnwick
