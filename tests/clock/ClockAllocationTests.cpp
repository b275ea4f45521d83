// Readings happen every frame and every tick: they must never touch the heap, and the engine
// tick only when it has something to report. Global operator new is replaced in this program to
// count allocations.
#include "ClockTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Atomic because any thread may allocate. Relaxed order is enough for the increments, since the
// number guards no other data.
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
// The nothrow forms too (GoogleTest 1.15 allocates with them): every form this program frees
// must come from the same malloc, or a sanitizer build reports new freed with free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace tarnwick {
namespace {

using namespace clocktest;
using Anchor = ClockTime::Anchor;

// The count covers the whole process while f runs. F is a template parameter so that no
// std::function wrapper can add an allocation of its own.
template <class F> long allocationsDuring(F&& f)
{
    const long before = allocations.load();
    f();
    return allocations.load() - before;
}

TEST_F(UtcTest, readingNeverAllocates)
{
    ClockTime catchingLive{.speed = 10, .anchor = Anchor{32'400, t0}};
    catchingLive.updateLiveTarget(32'400, wallAt(33'000));
    // The clocks are built outside the counted part and put the reading through different states:
    // live, moving to playback, catching up to a target or to live, paused and frozen.
    const ClockTime clocks[] = {
        {},
        {.speed = 20,
         .stopTarget = 36'300,
         .anchor = Anchor{32'400, t0},
         .catchupTarget = 36'000,
         .transitioningToPlayback = true},
        {.speed = 10, .stopTarget = 1'500, .anchor = Anchor{1'000, t0}, .catchupTarget = 2'000},
        catchingLive,
        {.pausedSeconds = 5, .anchor = Anchor{5, t0}},
        {.frozenReading = ClockTime::Reading{7, true, false, 1}, .anchor = Anchor{7, t0}},
    };
    // The first look at the local zone may load it; that happens once, not per reading.
    (void)ClockTime::wallSeconds(wallAt(0));
    // Summing the readings uses their results, so the calls cannot be dropped as dead code.
    double sum = 0;
    const long counted = allocationsDuring([&] {
        for (const auto& clock : clocks)
            for (double at : {0.0, 50.0, 90.0, 180.0, 480.0, 1e5})
                sum += clock.reading(after(at), wallAt(33'000 + at)).seconds;
    });
    EXPECT_EQ(counted, 0);
    EXPECT_GT(sum, 0);
}

TEST_F(UtcTest, advanceAllocatesOnlyWhenItReportsEvents)
{
    ClockTime clock{.speed = 20,
                    .stopTarget = 36'000,
                    .anchor = Anchor{32'400, t0},
                    .catchupTarget = 36'000,
                    .transitioningToPlayback = true};
    ClockTime::Events events;
    EXPECT_EQ(allocationsDuring([&] {
                  // From 32,400 at 20x the clock needs 3,600 / 20 = 180 s to reach 36,000, so
                  // these ticks all come before the crossing.
                  for (double at = 0; at < 180; at += 0.02)
                      events = clock.advance(after(at), wallAt(0));
              }),
              0);
    EXPECT_TRUE(events.empty());
    EXPECT_GT(allocationsDuring([&] { events = clock.advance(after(180), wallAt(0)); }), 0);
    // Target and stop time are both 36,000, so one tick reports both events. The tick at 200 s
    // finds nothing left to report.
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(allocationsDuring([&] { events = clock.advance(after(200), wallAt(0)); }), 0);
    EXPECT_TRUE(events.empty());
}

} // namespace
} // namespace tarnwick
