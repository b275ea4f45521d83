#pragma once
// For measuring the window under load (scripts/measure-osc-flood): once a second, one line on
// standard error with how many display ticks ran, the longest gap between two of them and how
// many came more than a frame late.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace tarnwick {

class FrameTrace : public QObject {
    Q_OBJECT

public:
    FrameTrace(QTimer& displayTimer, QObject* parent);

private:
    void frame();
    void report();

    const QTimer& display_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 longest_ = 0; // ns
    int frames_ = 0;
    int late_ = 0;
    QTimer report_;
};

} // namespace tarnwick
