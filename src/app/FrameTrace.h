#pragma once
// For measuring the window under load (scripts/measure-osc-flood): once a second, one line on
// standard error with how many display ticks ran, the longest gap between two of them and how
// many came more than a frame (1/60 s) after they were due, and of those, how many waited at least
// that long for a CPU (the machine's other work, not ours).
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
    qint64 waitedForCpu() const;
    void frame();
    void report();

    const QTimer& display_;
    int schedStat_ = -1;    // this thread's scheduler account
    qint64 lastWaited_ = 0; // ns runnable but not running, at the last tick
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 longest_ = 0; // ns
    int frames_ = 0;
    int late_ = 0;
    int machine_ = 0; // late ticks whose lateness the wait for a CPU covers
    QTimer report_;
};

} // namespace tarnwick
