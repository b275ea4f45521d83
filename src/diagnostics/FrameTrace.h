#pragma once
// For measuring the window under load (scripts/measure-osc-flood): once a second, one line on
// standard error with how many display ticks ran, the longest gap between two of them and how
// many came more than a frame (1/60 s) after they were due, and of those, how many waited at least
// that long for a CPU (the machine's other work) and how many were that long running our own.
#include "diagnostics/ThreadAccount.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace tarnwick {

class FrameTrace : public QObject {
    Q_OBJECT

public:
    FrameTrace(QTimer& displayTimer, QObject* parent);
    ~FrameTrace() override;

private:
    void frame();
    void report();

    const QTimer& display_;
    ThreadAccount account_;          // the main thread's (it is made there)
    ThreadAccount::Spent lastSpent_; // at the last tick
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 longest_ = 0; // ns
    int frames_ = 0;
    int late_ = 0;
    int waiting_ = 0; // late ticks whose lateness the wait for a CPU covers
    int busy_ = 0;    // late ticks whose lateness our own running covers
    QTimer report_;
};

} // namespace tarnwick
