// When a stream that was just connected counts as not started, against hand-moved instants.
#include "TestDay.h"
#include "pipewire/StreamStart.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// Failure needs a living daemon, a stream never ready, and either an error or the full 2 s gone:
// at 1.999 s it still waits, at 2.0 s it has failed.
TEST(StreamStart, FailsOnlyWhenNeverReadyAndTheDaemonIsStillThere)
{
    const struct {
        const char* what;
        bool ready;
        bool daemonAlive;
        bool streamError;
        // Seconds after t0, handed in as an instant, so nothing here has to wait.
        double elapsed;
        bool failed;
    } cases[] = {
        {"waiting within its time", false, true, false, 1.999, false},
        {"no answer by the deadline", false, true, false, 2.0, true},
        {"refused at once", false, true, true, 0.0, true},
        {"daemon gone: lost, not failed", false, false, true, 5.0, false},
        {"ready, then the deadline passes", true, true, false, 5.0, false},
        {"ready, then an error: broken, not failed", true, true, true, 5.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StreamStart start(test::t0, std::chrono::milliseconds(2000));
        // Readiness sticks: once noted, neither an error nor 5 s gone by counts as a failure to
        // start.
        if (c.ready) start.noteReady();
        EXPECT_EQ(start.hasFailed(c.daemonAlive, c.streamError, test::after(c.elapsed)), c.failed);
        EXPECT_EQ(start.isReady(), c.ready);
    }
}

} // namespace
} // namespace tarnwick
