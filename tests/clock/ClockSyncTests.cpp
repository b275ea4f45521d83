// Whether the system clock can be trusted, from every state the kernel can report.
#include "clock/ClockSync.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using State = ClockSyncHealth::State;

// A missing status gives unknown. The kernel's unsynchronised flag outweighs the size of the
// error: 40 ms is under the limit, yet the state is still unsynchronised. Without the flag, an
// error above 100 ms is large, and exactly 100 ms still passes.
TEST(ClockSync, judgesEveryStateTheKernelReports)
{
    struct Case {
        const char* name;
        // Errors are in microseconds, so 150,400 reads as 150 ms and 2,340,000 as 2.3 s. The
        // second error is 400,000 on both sides of the limit, so the first one decides.
        std::optional<KernelClockStatus> status;
        State state;
        std::optional<std::string> warning;
    } cases[] = {
        {"synchronised", KernelClockStatus{false, 2'000, 60'000}, State::synchronised, std::nullopt},
        {"error exactly at the limit", KernelClockStatus{false, 100'000, 400'000}, State::synchronised,
         std::nullopt},
        {"error above the limit", KernelClockStatus{false, 150'400, 400'000}, State::largeError,
         "System clock not synchronised (estimated error 150 ms)"},
        {"error of seconds", KernelClockStatus{false, 2'340'000, 3'000'000}, State::largeError,
         "System clock not synchronised (estimated error 2.3 s)"},
        // What a machine without a time service reports: both errors at the kernel's 16 s limit.
        {"unsynchronised, error unknown", KernelClockStatus{true, 16'000'000, 16'000'000},
         State::unsynchronised, "System clock not synchronised"},
        {"unsynchronised with a known error", KernelClockStatus{true, 40'000, 1'000'000},
         State::unsynchronised, "System clock not synchronised (estimated error 40 ms)"},
        {"a negative error is no error", KernelClockStatus{true, -1, 16'000'000}, State::unsynchronised,
         "System clock not synchronised"},
        {"cannot be read", std::nullopt, State::unknown, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto health = ClockSyncHealth::assess(c.status);
        EXPECT_EQ(health.state, c.state);
        EXPECT_EQ(health.warning(), c.warning);
        // The state line repeats the warning if there is one. Synchronised and unknown both have
        // none, so the state must tell them apart.
        EXPECT_EQ(health.stateLine(),
                  c.warning.value_or(c.state == State::unknown ? "System clock synchronisation cannot be read"
                                                               : "System clock synchronised"));
    }
}

} // namespace
} // namespace tarnwick
