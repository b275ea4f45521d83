// Instants, durations, time sources, the local calendar and the enumeration texts.
#include "ClockTestSupport.h"
#include "clock/TimeSource.h"

#include <cstdio>
#include <fstream>
#include <limits>

#include <unistd.h>

namespace tarnwick {
namespace {

using namespace clocktest;
// The ends of the nanosecond range. Cases that start near them would overflow a signed 64-bit sum,
// which is undefined behaviour in C++, unless the code clamps.
constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();

// Less than half a nanosecond is dropped and more than half moves the instant by one, in both
// directions. Infinities end at the limits like any other excess, while NaN leaves the instant
// where it was.
TEST(Instant, plusSecondsRoundsToTheNearestNanosecondAndSaturates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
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

// From `least` to `most` is 2^64 - 1 nanoseconds, too much for a signed 64-bit difference, so
// whole seconds and fractions must be parted before subtracting. From 1.7 s to 2.2 s the parts are
// 1 and -0.5, which have to add up to 0.5.
TEST(Instant, elapsedSecondsSplitsWholeAndFractionEvenAcrossTheWholeRange)
{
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
    // A step of the wall clock, as when someone sets the time. The monotonic clock must not
    // follow, or a playback clock anchored to it would jump as well.
    source.jumpWall(-3600);
    EXPECT_EQ(source.now(), after(2.25));
    EXPECT_EQ(source.wallNow(), wallAt(102.25 - 3600));
}

TEST(SystemTimeSource, monotonicNeverGoesBack)
{
    const auto& source = SystemTimeSource::shared();
    const Instant a = source.now();
    const Instant b = source.now();
    EXPECT_GT(a.nanoseconds, 0);
    // Equality is allowed because two calls in a row can read the same value.
    EXPECT_LE(a, b);
}

// The date is 13:45:30.25 in UTC, or 49,530.25 s into the day. In a TZ string the offset counts
// hours west of UTC, so "-5:30" adds five and a half hours and "10" takes ten away. The last row
// returns to the first zone to show that no earlier one sticks.
TEST(Calendar, wallSecondsFollowAChangeOfZoneAtOnce)
{
    const WallDate date = wallAt(13 * 3600 + 45 * 60 + 30.25);
    struct Case {
        const char* tz;
        double expected;
    } cases[] = {
        {"UTC0", 49'530.25},
        {"XST-5:30", 49'530.25 + 5.5 * 3600}, // east of UTC
        {"YST10", 49'530.25 - 10 * 3600},     // west of UTC
        {"UTC0", 49'530.25},
    };
    for (const auto& c : cases) {
        setenv("TZ", c.tz, 1); // no explicit reload: the calendar notices TZ on its own
        EXPECT_DOUBLE_EQ(ClockTime::wallSeconds(date), c.expected) << c.tz;
    }
    // A forced reload passes through another TZ and must leave the environment as it found it.
    setenv("TZ", "XST-5:30", 1);
    Calendar::reloadCurrent();
    EXPECT_DOUBLE_EQ(ClockTime::wallSeconds(date), 49'530.25 + 5.5 * 3600);
    EXPECT_STREQ(std::getenv("TZ"), "XST-5:30");
    // Unset and empty are different: an unset TZ means the system's zone. The reload must
    // therefore leave the variable absent, which is why a null pointer is expected below.
    unsetenv("TZ");
    Calendar::reloadCurrent();
    // The result depends on the machine that runs the test, so only its range can be checked.
    const double systemZone = ClockTime::wallSeconds(date);
    EXPECT_EQ(std::getenv("TZ"), nullptr);
    EXPECT_GE(systemZone, 0);
    EXPECT_LT(systemZone, secondsPerDay);
    // TZ belongs to the whole process, so the test leaves UTC behind for whatever runs next.
    useUtc();
    EXPECT_DOUBLE_EQ(ClockTime::wallSeconds(date), 49'530.25);
}

// The zone file changed underneath a running program, as when /etc/localtime is replaced: here
// a file in a temporary folder that TZ names. The calendar looks at its file once a second (by its
// own pacing clock, moved by hand here) and follows a file renamed over it or rewritten in place.
TEST(Calendar, followsItsZoneFileChangedUnderneath)
{
    // An array and not a pointer to a literal, because mkdtemp writes the generated name over the
    // X's.
    char folder[] = "/tmp/tarnwick-zone-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string zone = std::string(folder) + "/localtime";
    // Renaming puts a new file under the old name, while writing in place keeps the file and
    // changes its content; the calendar must notice both. The output stream is a temporary, closed
    // at the end of its statement, so the data is complete before the rename.
    const auto install = [&](const char* name, bool inPlace) {
        const std::string source = std::string("/usr/share/zoneinfo/") + name;
        std::ifstream in(source, std::ios::binary);
        ASSERT_TRUE(in) << source << " is missing (package tzdata)";
        const std::string target = inPlace ? zone : zone + ".new";
        std::ofstream(target, std::ios::binary | std::ios::trunc) << in.rdbuf();
        if (!inPlace) ASSERT_EQ(std::rename(target.c_str(), zone.c_str()), 0);
    };
    install("Etc/UTC", false);
    // The zone file has to be in place before TZ names it. The leading colon marks the rest as a
    // file to read and not as a zone rule.
    setenv("TZ", (":" + zone).c_str(), 1);
    std::int64_t pace = 0;
    // The pacing clock is captured by reference, so adding to `pace` is enough to move the
    // calendar's time on.
    const auto calendar = Calendar::local([&] { return pace; });
    const WallDate date = wallAt(13 * 3600 + 45 * 60 + 30.25); // a December afternoon in UTC
    EXPECT_DOUBLE_EQ(ClockTime::wallSeconds(date, *calendar), 49'530.25);

    struct Step {
        const char* zone;
        bool inPlace;
        double expected;
    } steps[] = {
        {"Asia/Kolkata", false, 49'530.25 + 5.5 * 3600},
        {"America/New_York", true, 49'530.25 - 5 * 3600},
        {"Etc/UTC", false, 49'530.25},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.zone);
        // Until the pacing clock moves, the calendar must still answer with the previous zone even
        // though the file has already changed. One full second, in nanoseconds, then triggers the
        // look.
        const double before = ClockTime::wallSeconds(date, *calendar);
        install(step.zone, step.inPlace);
        EXPECT_DOUBLE_EQ(ClockTime::wallSeconds(date, *calendar), before); // not looked at yet
        pace += 1'000'000'000;
        EXPECT_DOUBLE_EQ(ClockTime::wallSeconds(date, *calendar), step.expected);
    }
    // rmdir removes only an empty folder, so the zone file goes first. TZ still names that file,
    // hence the return to UTC.
    std::remove(zone.c_str());
    rmdir(folder);
    useUtc();
}

// The first two values sit at the very edges of a day, where a lost nanosecond or a rounding up to
// 86,400 would show.
TEST(Calendar, wallSecondsAddTheNanosecondsOfTheDate)
{
    useUtc();
    EXPECT_DOUBLE_EQ(ClockTime::wallSeconds(wallAt(0.000000001)), 1e-9);
    EXPECT_DOUBLE_EQ(ClockTime::wallSeconds(wallAt(86'399.999999999)), 86'399.999999999);
    // Before the epoch the fraction still counts forwards within its second.
    EXPECT_DOUBLE_EQ(ClockTime::wallSeconds(WallDate{std::chrono::nanoseconds{-250'000'000}}), 86'399.75);
}

// Both ways are covered, value to text and back. The directions are capitalised and the events are
// not, and text that does not match exactly gives no value instead of a default.
TEST(EnumTexts, areExactAndCaseSensitive)
{
    EXPECT_EQ(rawText(Direction::reverse), "Reverse");
    EXPECT_EQ(fromRawText<Direction>("Forward"), Direction::forward);
    EXPECT_EQ(fromRawText<Direction>("forward"), std::nullopt);
    EXPECT_EQ(rawText(ClockTime::Event::catchupCompleted), "catchupCompleted");
    EXPECT_EQ(fromRawText<ClockTime::Event>("stopTimeReached"), ClockTime::Event::stopTimeReached);
    EXPECT_EQ(fromRawText<ClockTime::Event>("StopTimeReached"), std::nullopt);
    EXPECT_EQ(allCases<ClockTime::Event>().front(), ClockTime::Event::started);
}

} // namespace
} // namespace tarnwick
