#pragma once
// The readout at the foot of the sidebar: the clock time as HH:MM:SS and, under it, "Paused" or
// "Stopped" while the clock stands. The status line keeps its height when hidden, so the readout
// never jumps.
#include "clock/ClockTime.h"

#include <QWidget>

class QLabel;

namespace tarnwick {

class TimeReadout : public QWidget {
    Q_OBJECT

public:
    explicit TimeReadout(QWidget* parent = nullptr);
    void refresh(const ClockTime::Reading& reading);

    QLabel* timeLabel() const { return time_; }
    QLabel* statusLabel() const { return status_; }

private:
    QLabel* time_;
    QLabel* status_;
};

} // namespace tarnwick
