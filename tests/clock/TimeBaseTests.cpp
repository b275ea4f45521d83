// Instants, durations, the manual time source, the UTC calendar and the enumeration texts.
#include "ClockTestSupport.h"
#include "clock/TimeSource.h"

#include <limits>

namespace tarnwick {
namespace {

using namespace clocktest;
// The two ends of the nanosecond count, used for the saturation cases and for the widest span two
// instants can have.
constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();

TEST(Instant, plusSecondsRoundsToTheNearestNanosecondAndSaturates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Less than half a nanosecond vanishes (10 + 0.4 stays 10) and more than half moves by one (10
    // + 0.6 gives 11). The case from 7 shows that the odd nanoseconds survive a long step. Sums
    // beyond either end stop there instead of wrapping, and a NaN leaves the instant where it was.
    struct Case {
        std::int64_t from;
        double seconds;
        std::int64_t expected;
    } cases[] = {
        {0, 1.5, 1'500'000'000},
        {0, -1.5, -1'500'000'000},
        {10, 0.4e-9, 10},
        {10, 0.6e-9, 11},
        {10, -0.6e-9, 9},
        {0, 0.999, 999'000'000},
        {7, 86'400.25, 86'400'250'000'007},
        {most - 5, 1.0, most},
        {least + 5, -1.0, least},
        {0, 1e300, most},
        {0, -inf, least},
        {0, inf, most},
        {42, nan, 42},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plusSeconds(Instant{c.from}, c.seconds).nanoseconds, c.expected)
            << c.from << " + " << c.seconds;
}

TEST(Instant, elapsedSecondsSplitsWholeAndFractionEvenAcrossTheWholeRange)
{
    // From least to most is 2^64 - 1 nanoseconds, twice what a signed 64-bit difference can hold,
    // so a plain subtraction of the two counts would overflow. Swapping the instants only changes
    // the sign.
    struct Case {
        std::int64_t from, to;
        double expected;
    } cases[] = {
        {0, 1'500'000'000, 1.5},
        {1'500'000'000, 0, -1.5},
        {1'700'000'000, 2'200'000'000, 0.5},
        {2'200'000'000, 1'700'000'000, -0.5},
        {-300'000'000, 700'000'000, 1.0},
        {least, most, 18'446'744'073.709551615},
        {most, least, -18'446'744'073.709551615},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(elapsedSeconds(Instant{c.from}, Instant{c.to}), c.expected)
            << c.from << " -> " << c.to;
}

TEST(ManualTimeSource, movesBothClocksOrOnlyTheWallClock)
{
    ManualTimeSource source(t0, wallAt(100));
    source.advance(2.25);
    EXPECT_EQ(source.now(), after(2.25));
    EXPECT_EQ(source.wallNow(), wallAt(102.25));
    // A jump of the wall clock must not reach the monotonic one, from which playback measures its
    // progress.
    source.jumpWall(-3600);
    EXPECT_EQ(source.now(), after(2.25));
    EXPECT_EQ(source.wallNow(), wallAt(102.25 - 3600));
}

TEST(Calendar, wallSecondsAddTheNanosecondsOfTheDate)
{
    useUtc();
    EXPECT_DOUBLE_EQ(ClockTime::wallSeconds(wallAt(0.000000001)), 1e-9);
    // One nanosecond before midnight must not round up to 86,400, which is no second of any day.
    EXPECT_DOUBLE_EQ(ClockTime::wallSeconds(wallAt(86'399.999999999)), 86'399.999999999);
    // Before the epoch the fraction still counts forwards within its second.
    EXPECT_DOUBLE_EQ(ClockTime::wallSeconds(WallDate{std::chrono::nanoseconds{-250'000'000}}), 86'399.75);
}

TEST(EnumTexts, areExactAndCaseSensitive)
{
    EXPECT_EQ(rawText(Direction::reverse), "Reverse");
    EXPECT_EQ(fromRawText<Direction>("Forward"), Direction::forward);
    // A text that differs only in case gives no value at all, not a default one.
    EXPECT_EQ(fromRawText<Direction>("forward"), std::nullopt);
    EXPECT_EQ(rawText(ClockTime::Event::catchupCompleted), "catchupCompleted");
    EXPECT_EQ(fromRawText<ClockTime::Event>("stopTimeReached"), ClockTime::Event::stopTimeReached);
    EXPECT_EQ(fromRawText<ClockTime::Event>("StopTimeReached"), std::nullopt);
    EXPECT_EQ(allCases<ClockTime::Event>().front(), ClockTime::Event::started);
}

} // namespace
} // namespace tarnwick
