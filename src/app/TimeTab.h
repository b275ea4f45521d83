#pragma once
// The Time tab: mode and play/pause, start time, stop time, speed and direction. It shows the
// controller's state and calls its operations; every validation lives in the controller.
#include "clock/ClockTime.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarnwick {

class ClockController;
class SegmentedControl;
class TimeInputs;

class TimeTab : public QWidget {
    Q_OBJECT

public:
    TimeTab(ClockController& controller, QWidget* parent = nullptr);

    // Brings every control in line with the controller and the frame's reading; touches only the
    // widgets whose value changed.
    void refresh(const ClockTime::Reading& reading);
    // Places a control at the end of the mode row and `under` right below that row.
    void addBesideMode(QWidget* control, QWidget* under);

private:
    QWidget* buildModeRow();
    QWidget* buildStartGroup();
    QWidget* buildStopGroup();
    QWidget* buildSpeedGroup();
    QWidget* buildDirectionRow();
    void refreshNow();

    ClockController& controller_;
    SegmentedControl* mode_ = nullptr;
    QWidget* modeRow_ = nullptr;
    QPushButton* playPause_ = nullptr;
    int playPauseShows_ = -1; // 0 play, 1 pause
    TimeInputs* start_ = nullptr;
    QLabel* timeError_ = nullptr;
    QCheckBox* stopEnabled_ = nullptr;
    TimeInputs* stop_ = nullptr;
    QLabel* stopError_ = nullptr;
    QLabel* activeStop_ = nullptr;
    QLabel* catchup_ = nullptr;
    QLineEdit* speed_ = nullptr;
    QLabel* speedError_ = nullptr;
    SegmentedControl* direction_ = nullptr;
};

// Shows or hides a widget only when that changes (hiding relayouts the whole tab).
void setShown(QWidget* widget, bool shown);
// Sets a label's text only when it differs.
void setLabelText(QLabel* label, const QString& text);

} // namespace tarnwick
