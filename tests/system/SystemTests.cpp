// The clock's edges on the real system: its clocks, the local time zone as it changes under a
// running program, and the kernel's clock discipline.
#include "clock/ClockTime.h"
#include "system/KernelClockSync.h"
#include "system/LocalCalendar.h"
#include "system/SystemTimeSource.h"

#include "TestDay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace tarnwick {
namespace {

using test::wallAt;

TEST(SystemTimeSource, monotonicNeverGoesBack)
{
    const auto& source = SystemTimeSource::shared();
    const Instant a = source.now();
    const Instant b = source.now();
    EXPECT_GT(a.nanoseconds, 0);
    EXPECT_LE(a, b);
}

TEST(LocalCalendar, wallSecondsFollowAChangeOfZoneAtOnce)
{
    LocalCalendar& local = LocalCalendar::shared();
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
        EXPECT_DOUBLE_EQ(ClockTime::wallSeconds(date, local), c.expected) << c.tz;
    }
    // A forced reload passes through another TZ and must leave the environment as it found it.
    setenv("TZ", "XST-5:30", 1);
    local.reload();
    EXPECT_DOUBLE_EQ(ClockTime::wallSeconds(date, local), 49'530.25 + 5.5 * 3600);
    EXPECT_STREQ(std::getenv("TZ"), "XST-5:30");
    unsetenv("TZ");
    local.reload();
    const double systemZone = ClockTime::wallSeconds(date, local);
    EXPECT_EQ(std::getenv("TZ"), nullptr);
    EXPECT_GE(systemZone, 0);
    EXPECT_LT(systemZone, secondsPerDay);
    setenv("TZ", "UTC0", 1);
    EXPECT_DOUBLE_EQ(ClockTime::wallSeconds(date, local), 49'530.25);
}

// The zone file changed underneath a running program, as when /etc/localtime is replaced: here
// a file in a temporary folder that TZ names. The calendar looks at its file once a second (by its
// own pacing clock, moved by hand here) and follows a file renamed over it or rewritten in place.
TEST(LocalCalendar, followsItsZoneFileChangedUnderneath)
{
    char folder[] = "/tmp/tarnwick-zone-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string zone = std::string(folder) + "/localtime";
    const auto install = [&](const char* name, bool inPlace) {
        const std::string source = std::string("/usr/share/zoneinfo/") + name;
        std::ifstream in(source, std::ios::binary);
        ASSERT_TRUE(in) << source << " is missing (package tzdata)";
        const std::string target = inPlace ? zone : zone + ".new";
        std::ofstream(target, std::ios::binary | std::ios::trunc) << in.rdbuf();
        if (!inPlace) {
            ASSERT_EQ(std::rename(target.c_str(), zone.c_str()), 0);
        }
    };
    install("Etc/UTC", false);
    setenv("TZ", (":" + zone).c_str(), 1);
    std::int64_t pace = 0;
    const auto calendar = std::make_unique<LocalCalendar>([&] { return pace; });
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
        const double before = ClockTime::wallSeconds(date, *calendar);
        install(step.zone, step.inPlace);
        EXPECT_DOUBLE_EQ(ClockTime::wallSeconds(date, *calendar), before); // not looked at yet
        pace += 1'000'000'000;
        EXPECT_DOUBLE_EQ(ClockTime::wallSeconds(date, *calendar), step.expected);
    }
    std::remove(zone.c_str());
    rmdir(folder);
    setenv("TZ", "UTC0", 1);
}

// The real kernel answers (reading needs no privilege) with some state; which one depends on the
// machine, so only that it is a whole answer.
TEST(KernelClockSync, theKernelCanBeRead)
{
    const auto status = KernelClockSync::shared().read();
    ASSERT_TRUE(status);
    EXPECT_GE(status->maximumErrorUs, 0);
}

} // namespace
} // namespace tarnwick
