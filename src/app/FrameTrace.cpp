#include "app/FrameTrace.h"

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

void FrameTrace::frame()
{
    const qint64 now = clock_.nsecsElapsed();
    if (last_ >= 0) {
        const qint64 gap = now - last_;
        longest_ = std::max(longest_, gap);
        // Late by more than a frame: more than two periods since the tick before.
        late_ += gap > 2 * qint64(display_.interval()) * 1'000'000;
    }
    last_ = now;
    ++frames_;
}

void FrameTrace::report()
{
    std::fprintf(stderr, "tarnwick: frames %d longest gap %.1f ms late %d\n", frames_, double(longest_) / 1e6,
                 late_);
    std::fflush(stderr);
    frames_ = 0;
    late_ = 0;
    longest_ = 0;
}

} // namespace tarnwick
