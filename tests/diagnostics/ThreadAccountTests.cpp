// The scheduler's account of a thread, as the probes and the measuring tools read it.
#include "diagnostics/ThreadAccount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <unistd.h>

namespace tarnwick {
namespace {

// Work the account must see: the time on a CPU grows by at least what a busy loop spent.
TEST(ThreadAccount, TheCallingThreadsTimeOnACpuGrowsWithItsWork)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2)); // switched out once: see below
    const ThreadAccount account;
    const auto before = account.now();
    ASSERT_GT(before.ran, 0) << "no scheduler account for this thread";
    const auto start = std::chrono::steady_clock::now();
    volatile unsigned long spin = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(30))
        spin = spin + 1;
    const auto after = account.now();
    // On a CPU or waiting for one: together at least the wall time the loop took, less the
    // scheduler's tick granularity.
    EXPECT_GE((after.ran - before.ran) + (after.waited - before.waited), 20'000'000);
    EXPECT_GE(after.waited, before.waited);
}

TEST(ThreadAccount, AnotherProcessesMainThreadAndAThreadThatIsNoneRead)
{
    // The kernel adds a running thread's time to its account when the thread is switched out or a
    // tick falls: a fresh test process can read 0 before either. A short sleep switches it out.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const ThreadAccount self(int(::getpid()), int(::getpid()));
    EXPECT_GT(self.now().ran, 0);
    const ThreadAccount none(-1, -1);
    EXPECT_EQ(none.now().ran, 0);
    EXPECT_EQ(none.now().waited, 0);
}

} // namespace
} // namespace tarnwick
