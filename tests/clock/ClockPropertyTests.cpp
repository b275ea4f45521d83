// Long random sequences of operations, made the way the controller makes them (one engine tick,
// then the operation), checking what must hold whatever the sequence.
#include "ClockTestSupport.h"

#include <cmath>
#include <random>

namespace tarnwick {
namespace {

using namespace clocktest;
using Event = ClockTime::Event;
using Reading = ClockTime::Reading;

// Distance between two times of day the shorter way round, so that readings on either side of
// midnight count as close: 86,399.5 and 0.25 differ by 86,399.25 directly, but the result is 0.75.
// Both arguments must lie within the day, or the second term can turn negative.
double circularGap(double a, double b)
{
    const double d = std::fabs(a - b);
    return std::min(d, secondsPerDay - d);
}

::testing::AssertionResult inDay(const Reading& r)
{
    // The day is half open: 0 belongs to it and secondsPerDay does not. A NaN fails both
    // comparisons and so is reported as outside.
    if (r.seconds >= 0 && r.seconds < secondsPerDay) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "reading outside the day: " << r.seconds;
}

// The combinations of fields that the operations may produce (the state table).
::testing::AssertionResult knownState(const ClockTime& c)
{
    // Each clause of the form "not A, or B" reads as "A requires B". A clock without an anchor may
    // hold no pause, freeze or catch-up; a frozen one may hold no catch-up; and both liveDistance
    // and transitioningToPlayback need a catchupTarget but exclude each other.
    const bool ok =
        ClockTime::speedRange.contains(c.speed) &&
        (c.anchor || (!c.pausedSeconds && !c.frozenReading && !c.catchupTarget && !c.liveDistance &&
                      !c.transitioningToPlayback)) &&
        !(c.pausedSeconds && c.frozenReading) &&
        (!c.frozenReading || (!c.catchupTarget && !c.liveDistance && !c.transitioningToPlayback)) &&
        (!c.liveDistance || (c.catchupTarget && !c.transitioningToPlayback)) &&
        (!c.transitioningToPlayback || c.catchupTarget);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "unknown state: speed " << c.speed << " anchor " << c.anchor.has_value() << " paused "
           << c.pausedSeconds.has_value() << " frozen " << c.frozenReading.has_value() << " target "
           << c.catchupTarget.has_value() << " live " << c.liveDistance.has_value() << " transition "
           << c.transitioningToPlayback;
}

// Supplies the random choices and the two clocks of one run. Every draw comes from the one
// generator, so adding or removing a draw changes all that follow it. The instant never goes back,
// while the wall date may jump either way.
class Simulation {
public:
    explicit Simulation(std::uint64_t seed) : rng_(seed)
    {
        // Start a few minutes before midnight so that every run crosses it early.
        wall_ = wallAt(secondsPerDay - uniform(0, 600));
    }

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(double p) { return uniform(0, 1) < p; }
    // Spreads draws evenly over orders of magnitude. From 0.01 to 1000 is five decades, so about a
    // fifth of the speeds fall below 0.1, where a plain uniform draw would hardly ever land. Both
    // bounds must be above zero for the logarithm.
    double logUniform(double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); }
    double speed() { return logUniform(0.01, 1000); }
    // Stays above 1, so that a catch-up gains on a clock running at normal speed.
    double catchUpSpeed() { return logUniform(1.01, 1000); }

    // A time of day: often a whole second, sometimes where the clock stands right now.
    double timeOfDay(const Reading& now)
    {
        // Picks 2 and 3 both reach the default, so half the draws are arbitrary fractions of a
        // second.
        switch (pick(4)) {
        case 0:
            return now.seconds;
        case 1:
            return static_cast<double>(pick(86'400));
        default:
            return uniform(0, secondsPerDay);
        }
    }

    void stepTime(const ClockTime& clock)
    {
        double seconds = 0;
        switch (pick(6)) {
        case 0:
            seconds = 0;
            break;
        case 1:
            seconds = 0.02;
            break;
        case 2:
            seconds = uniform(0, 5);
            break;
        case 3:
            seconds = uniform(0, 600);
            break;
        case 4:
            // Can exceed the 86,400 s of a day, so one step may pass a whole turn of the clock.
            seconds = uniform(0, 100'000);
            break;
        case 5:
            // Land exactly on (or a nanosecond either side of) a pending crossing.
            if (const auto c = clock.catchupCrossing(); c && c->instant > now_) {
                // pick(3) - 1 is -1, 0 or 1 nanosecond.
                const Instant target{c->instant.nanoseconds + pick(3) - 1};
                seconds = elapsedSeconds(now_, target);
            }
            // With no crossing ahead, seconds stays 0 and the next operation happens at the same
            // instant.
            break;
        }
        if (seconds < 0) seconds = 0;
        const Instant next = plusSeconds(now_, seconds);
        // The wall date moves by the difference of the rounded instants, not by seconds, so the
        // two stay in step to the nanosecond.
        wall_ += std::chrono::nanoseconds{next.nanoseconds - now_.nanoseconds};
        now_ = next;
        if (chance(0.02)) // someone changes the computer's clock
            wall_ += std::chrono::nanoseconds{plusSeconds(Instant{}, uniform(-7'200, 7'200)).nanoseconds};
    }

    Instant now() const { return now_; }
    WallDate wall() const { return wall_; }

private:
    std::mt19937_64 rng_;
    Instant now_ = t0;
    WallDate wall_;
};

// Each step reads the clock, ticks it, reads again, applies one operation and reads a third time,
// all at one instant. Any difference between those readings therefore comes from the tick or the
// operation and not from time passing. Only then does time move on.
TEST_F(UtcTest, randomSequencesKeepTheClockConsistent)
{
    constexpr int runs = 40;
    constexpr int stepsPerRun = 2'000;
    // Readings agree across an operation to within rounding of instants to nanoseconds at up to 1000x.
    constexpr double tolerance = 1e-6;
    std::size_t eventsSeen = 0, stopsSeen = 0, catchupsSeen = 0;

    for (int run = 0; run < runs; ++run) {
        // Seeds are fixed and consecutive, and the trace prints seed and step, so a failure names
        // the run to repeat.
        const std::uint64_t seed = 0x7a11'0000 + run;
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Simulation sim(seed);
        ClockTime clock;

        for (int step = 0; step < stepsPerRun; ++step) {
            SCOPED_TRACE(::testing::Message() << "step " << step);
            const Instant now = sim.now();
            const WallDate wall = sim.wall();

            // The engine tick: never changes what is shown at its instant.
            const Reading beforeTick = clock.reading(now, wall);
            ASSERT_TRUE(inDay(beforeTick));
            const auto events = clock.advance(now, wall);
            const Reading r = clock.reading(now, wall);
            ASSERT_LE(events.size(), 2u);
            // When one tick reports both events, the catch-up's end has to come before the stop.
            if (events.size() == 2) {
                ASSERT_EQ(events[0].first, Event::catchupCompleted);
                ASSERT_EQ(events[1].first, Event::stopTimeReached);
            }
            for (const auto& [event, seconds] : events) {
                ASSERT_TRUE(event == Event::catchupCompleted || event == Event::stopTimeReached);
                ASSERT_TRUE(seconds >= 0 && seconds < secondsPerDay) << seconds;
                (event == Event::stopTimeReached ? stopsSeen : catchupsSeen) += 1;
            }
            eventsSeen += events.size();
            ASSERT_LE(circularGap(beforeTick.seconds, r.seconds), tolerance);
            ASSERT_EQ(beforeTick.isStopped, r.isStopped);
            // A running playback clock that reads as stopped must have had its stop turned into a
            // frozenReading by advance. Live and paused clocks are exempt.
            ASSERT_FALSE(r.isStopped && !clock.frozenReading && clock.anchor && !clock.pausedSeconds)
                << "a due stop survived the engine tick";
            // advance changes the clock, so this call also proves that the first one used up its
            // events.
            ASSERT_TRUE(clock.advance(now, wall).empty())
                << "a second tick at the same instant reported again";

            // One operation, compared with the reading just before it.
            bool continuous = true;
            std::optional<double> expectedSeconds; // where a jump is defined to land
            switch (sim.pick(12)) {
            case 0:
            case 1:
                clock.togglePlayback(now, wall);
                break;
            case 2:
                clock.setStopTarget(sim.chance(0.25) ? std::nullopt : std::optional(sim.timeOfDay(r)), now,
                                    wall);
                break;
            case 3: {
                // One draw in ten repeats the present speed, nine in a hundred are mostly zero or
                // negative, and the rest are ordinary speeds. Whatever is passed, knownState later
                // requires the stored speed to be within speedRange.
                const double m = sim.chance(0.1)   ? clock.speed
                                 : sim.chance(0.1) ? sim.uniform(-5, 0.01)
                                                   : sim.speed();
                clock.setSpeed(m, now, wall);
                break;
            }
            case 4:
                clock.setDirection(sim.chance(0.5) ? Direction::forward : Direction::reverse, now, wall);
                break;
            case 5:
                if (clock.isLive()) {
                    // Playback starts from the reading just shown, so leaving live is continuous;
                    // entering live jumps to the wall time instead.
                    clock.enterPlaybackFromLive(r.seconds, now);
                } else if (sim.chance(0.3)) {
                    continuous = false;
                    expectedSeconds = ClockTime::wallSeconds(wall);
                    clock.enterLive();
                }
                break;
            case 6: {
                continuous = false;
                const double start = sim.timeOfDay(r);
                expectedSeconds = start;
                clock.restartAt(start, now, sim.speed(),
                                sim.chance(0.5) ? std::optional(sim.timeOfDay(r)) : std::nullopt);
                break;
            }
            case 7:
                // This and the next two operations start from the reading r, so the face must
                // carry on from it without a jump.
                clock.catchUpToLive(sim.catchUpSpeed(), r.seconds, now, wall);
                break;
            case 8:
                clock.transitionToPlayback(sim.catchUpSpeed(), r.seconds, now, sim.timeOfDay(r));
                break;
            case 9:
                clock.catchUpToTarget(sim.catchUpSpeed(), r, now, sim.timeOfDay(r));
                break;
            case 10: {
                // Replaces the whole clock, so it runs in only about one step in 120; otherwise
                // state builds up across operations.
                if (!sim.chance(0.1)) break;
                continuous = false;
                const bool live = sim.chance(0.3);
                const double start = sim.timeOfDay(r);
                expectedSeconds = live ? ClockTime::wallSeconds(wall) : start;
                clock = ClockTime::fromSettings(
                    sim.speed(), sim.chance(0.5) ? Direction::forward : Direction::reverse,
                    sim.chance(0.5) ? std::optional(sim.timeOfDay(r)) : std::nullopt,
                    live ? std::nullopt : std::optional(start), now, wall, now);
                break;
            }
            default:
                break; // just time passing
            }

            const Reading after = clock.reading(now, wall);
            ASSERT_TRUE(inDay(after));
            ASSERT_TRUE(knownState(clock));
            // Each case that clears continuous also sets expectedSeconds, which the next branch
            // dereferences.
            if (continuous) {
                ASSERT_LE(circularGap(r.seconds, after.seconds), tolerance)
                    << r.seconds << " became " << after.seconds;
            } else if (!after.isStopped) {
                // A jump lands where it is defined to, unless the stop time stands right there.
                ASSERT_LE(circularGap(*expectedSeconds, after.seconds), tolerance);
            } else {
                // Compared without tolerance: a stopped clock shows the stop time itself, not a
                // value computed up to it.
                ASSERT_EQ(after.seconds, *clock.stopTarget);
            }

            // What the face would show between ticks stays within the day.
            for (double ahead : {0.001, sim.uniform(0, 90'000)}) {
                // Only reads ahead; neither the clock nor the simulation moves. Up to 90,000 s is
                // more than a day even at 1x.
                const Instant later = plusSeconds(now, ahead);
                ASSERT_TRUE(inDay(clock.reading(
                    later, wall + std::chrono::nanoseconds{later.nanoseconds - now.nanoseconds})));
            }
            // Passes the clock as the operation left it, so a step can aim at a crossing that was
            // only just created.
            sim.stepTime(clock);
        }
    }
    // The sequences must actually reach the automatic transitions, or they prove little.
    EXPECT_GT(stopsSeen, 500u);
    // The 40 runs make 80,000 steps in total, of which more than 500 must complete a catch-up.
    EXPECT_GT(catchupsSeen, 500u);
    EXPECT_EQ(eventsSeen, stopsSeen + catchupsSeen);
}

} // namespace
} // namespace tarnwick
