// The engine tick runs fifty times a second: when nothing falls due it must not touch the heap.
// malloc is replaced in this program to count calls (Qt's strings and containers allocate through
// it); under a sanitizer, which owns malloc itself, the count is not taken and the test is skipped.
#include "ControllerTests.h"

#include <atomic>
#include <cstddef>
#include <functional>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARNWICK_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TARNWICK_COUNT_MALLOC 0
#endif
#endif
#ifndef TARNWICK_COUNT_MALLOC
#define TARNWICK_COUNT_MALLOC 1
#endif

#if TARNWICK_COUNT_MALLOC
namespace {
std::atomic<long> mallocs{0};
}
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* malloc(std::size_t size)
{
    mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
#endif

namespace tarnwick::controllertest {
namespace {

using Allocation = ControllerTest;

TEST_F(Allocation, QuietEngineTicksDoNotAllocate)
{
#if !TARNWICK_COUNT_MALLOC
    GTEST_SKIP() << "malloc belongs to the sanitizer in this build";
#else
    struct Case {
        const char* name;
        std::function<void()> setUp;
    };
    const Case cases[] = {
        {"live", [] {}},
        {"playback at 1000x between entries", [&] { restart("00", "00", "00", "1000"); }},
        {"paused",
         [&] {
             restart("09", "00", "00");
             c->togglePlayback(true);
         }},
        {"stopped",
         [&] {
             c->setStopTime(fields("09", "00", "01"));
             c->setStopEnabled(true);
             restart("09", "00", "00");
             tick(2);
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        start(32'400);
        enableSending();
        addTimed("23", "00", "00", "/late");
        addTimed("23", "30", "00", "/later");
        k.setUp();
        tick(0.02); // the sampler's baseline
        const long before = mallocs.load();
        for (int i = 0; i < 50; ++i)
            tick(0.02);
        EXPECT_EQ(mallocs.load() - before, 0);
        EXPECT_TRUE(sent.empty() || sent.back().rfind("/clock/event", 0) == 0); // nothing fired
        sink.close();
    }
#endif
}

} // namespace
} // namespace tarnwick::controllertest
