#pragma once
// The readout at the foot of the sidebar: the clock time as HH:MM:SS and, under it, "Paused" or
// "Stopped" while the clock stands. The status line keeps its height when hidden, so the readout
// never jumps. Below them, only while the system clock cannot be trusted, a quiet warning saying so.
#include "clock/ClockTime.h"

#include <QWidget>

class QLabel;

namespace tarnwick {

class ClockSyncWatch;

class TimeReadout : public QWidget {
    Q_OBJECT

public:
    explicit TimeReadout(const ClockSyncWatch& clockSync, QWidget* parent = nullptr);
    void refresh(const ClockTime::Reading& reading);

    QLabel* timeLabel() const { return time_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* clockWarningLabel() const { return warning_; }

private:
    const ClockSyncWatch& clockSync_;
    QLabel* time_;
    QLabel* status_;
    QLabel* warning_;
};

} // namespace tarnwick
