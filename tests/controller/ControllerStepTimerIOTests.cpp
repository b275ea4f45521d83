// The engine step's timer against the real clock: armed for an instant, it fires once the clock
// has reached that instant and never before; a later arming replaces an earlier one either way; a
// stopped timer stays quiet. With a clock moved by hand it waits for the test to fire it.
#include "controller/StepTimer.h"
#include "system/SystemTimeSource.h"

#include "EventLoop.h"
#include "TestDay.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tarnwick {
namespace {

struct Firings {
    std::vector<Instant> at; // the system clock as each timeout arrived

    explicit Firings(StepTimer& timer)
    {
        QObject::connect(&timer, &StepTimer::timeout,
                         [this] { at.push_back(SystemTimeSource::shared().now()); });
    }
};

TEST(StepTimerIO, OnTheSystemClockFiresAtItsInstantAndNeverBefore)
{
    const auto& clock = SystemTimeSource::shared();
    const auto timer = StepTimer::forSource(clock);
    Firings firings(*timer);
    // Waits from a few microseconds to a few milliseconds, and instants already past.
    for (const double wait : {0.0025, 0.0003, 0.000'02, 0.0, -0.001}) {
        SCOPED_TRACE(wait);
        firings.at.clear();
        const Instant armed = plusSeconds(clock.now(), wait);
        timer->arm(armed);
        EXPECT_TRUE(timer->isActive());
        // To the nanosecond: the kernel's timer, not one that counts whole milliseconds.
        EXPECT_EQ(timer->deadline(), armed);
        ASSERT_TRUE(test::waitUntil([&] { return !firings.at.empty(); }));
        test::spin(10);
        ASSERT_EQ(firings.at.size(), 1u);
        EXPECT_GE(firings.at.front(), armed);
        EXPECT_FALSE(timer->isActive());
    }
}

TEST(StepTimerIO, OnTheSystemClockALaterArmingReplacesAnEarlierOneAndStopSilencesIt)
{
    const auto& clock = SystemTimeSource::shared();
    const auto timer = StepTimer::forSource(clock);
    Firings firings(*timer);

    // Brought forward: one timeout, at the new instant.
    timer->arm(plusSeconds(clock.now(), 3600));
    const Instant sooner = plusSeconds(clock.now(), 0.002);
    timer->arm(sooner);
    ASSERT_TRUE(test::waitUntil([&] { return !firings.at.empty(); }));
    test::spin(30);
    ASSERT_EQ(firings.at.size(), 1u);
    EXPECT_GE(firings.at.front(), sooner);

    // Put back, or stopped: nothing at the old instant.
    firings.at.clear();
    timer->arm(plusSeconds(clock.now(), 0.002));
    timer->arm(plusSeconds(clock.now(), 3600));
    test::spin(30);
    EXPECT_TRUE(firings.at.empty());
    timer->arm(plusSeconds(clock.now(), 0.002));
    timer->stop();
    EXPECT_FALSE(timer->isActive());
    test::spin(30);
    EXPECT_TRUE(firings.at.empty());
}

TEST(StepTimerIO, WithAClockMovedByHandWaitsToBeFired)
{
    ManualTimeSource manual(test::t0, test::wallAt(0));
    const auto timer = StepTimer::forSource(manual);
    int timeouts = 0;
    QObject::connect(timer.get(), &StepTimer::timeout, [&] { ++timeouts; });
    timer->arm(test::t0); // already reached by the manual clock, and long past on the real one
    EXPECT_EQ(timer->deadline(), test::t0);
    test::spin(30);
    EXPECT_EQ(timeouts, 0);
    EXPECT_TRUE(timer->isActive());
    QMetaObject::invokeMethod(timer.get(), "timeout");
    EXPECT_EQ(timeouts, 1);
    EXPECT_FALSE(timer->isActive());
}

} // namespace
} // namespace tarnwick
