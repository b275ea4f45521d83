#include "diagnostics/FrameTrace.h"

#include <algorithm>
#include <cstdio>

namespace tarnwick {

FrameTrace::FrameTrace(QTimer& displayTimer, QObject* parent) : QObject(parent), display_(displayTimer)
{
    clock_.start();
    connect(&displayTimer, &QTimer::timeout, this, &FrameTrace::frame);
    report_.setInterval(1000);
    connect(&report_, &QTimer::timeout, this, &FrameTrace::report);
    report_.start();
}

FrameTrace::~FrameTrace() = default;

void FrameTrace::frame()
{
    const qint64 now = clock_.nsecsElapsed();
    const ThreadAccount::Spent spent = account_.now();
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
