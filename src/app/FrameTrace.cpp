#include "app/FrameTrace.h"

#include <cstdio>

namespace tarnwick {

FrameTrace::FrameTrace(QTimer& displayTimer, QObject* parent) : QObject(parent)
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
    if (last_ >= 0 && now - last_ > longest_) longest_ = now - last_;
    last_ = now;
    ++frames_;
}

void FrameTrace::report()
{
    std::fprintf(stderr, "tarnwick: frames %d longest gap %.1f ms\n", frames_, double(longest_) / 1e6);
    std::fflush(stderr);
    frames_ = 0;
    longest_ = 0;
}

} // namespace tarnwick
