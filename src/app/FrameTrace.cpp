#include "app/FrameTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tarnwick {

FrameTrace::FrameTrace(QTimer& displayTimer, QObject* parent)
    : QObject(parent), display_(displayTimer),
      schedStat_(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC))
{
    clock_.start();
    connect(&displayTimer, &QTimer::timeout, this, &FrameTrace::frame);
    report_.setInterval(1000);
    connect(&report_, &QTimer::timeout, this, &FrameTrace::report);
    report_.start();
}

FrameTrace::~FrameTrace()
{
    if (schedStat_ >= 0) ::close(schedStat_);
}

FrameTrace::Account FrameTrace::account() const
{
    // Nanoseconds this thread ran on a CPU, then nanoseconds it was runnable but not running.
    char text[128] = {};
    if (schedStat_ < 0 || ::pread(schedStat_, text, sizeof text - 1, 0) <= 0) return {};
    char* end = nullptr;
    const qint64 ran = std::strtoll(text, &end, 10);
    return {ran, std::strtoll(end, nullptr, 10)};
}

void FrameTrace::frame()
{
    const qint64 now = clock_.nsecsElapsed();
    const Account spent = account();
    if (last_ >= 0) {
        const qint64 gap = now - last_;
        longest_ = std::max(longest_, gap);
        // Late by more than a frame (1/60 s): due one period after the tick before. The thread's
        // account over the gap says why: at least that excess spent waiting for a CPU (other
        // programs had it), or running (our own work); otherwise it was blocked (disk, locks).
        const qint64 excess = gap - qint64(display_.interval()) * 1'000'000 - 1'000'000'000 / 60;
        if (excess > 0) {
            ++late_;
            if (spent.waited - lastSpent_.waited >= excess)
                ++waiting_;
            else if (spent.ran - lastSpent_.ran >= excess)
                ++busy_;
        }
    }
    last_ = now;
    lastSpent_ = spent;
    ++frames_;
}

void FrameTrace::report()
{
    std::fprintf(stderr, "tarnwick: frames %d longest gap %.1f ms late %d waiting for a CPU %d busy %d\n",
                 frames_, double(longest_) / 1e6, late_, waiting_, busy_);
    std::fflush(stderr);
    frames_ = 0;
    late_ = 0;
    waiting_ = 0;
    busy_ = 0;
    longest_ = 0;
}

} // namespace tarnwick
