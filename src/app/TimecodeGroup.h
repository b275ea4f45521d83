#pragma once
// The "Timecode" group of the Settings tab, below the video feeds: the switch, the frame rate, the
// level, the status line ("Sending 25 fps LTC", or what went wrong) and a caption saying where the
// timecode goes. Everything it shows comes from the timecode sender; every control only calls an
// operation.
#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;

namespace tarnwick {

class ClockController;
class TimecodeSender;

class TimecodeGroup : public QGroupBox {
    Q_OBJECT

public:
    // `hub` tells it when to look again.
    TimecodeGroup(TimecodeSender& timecode, const ClockController& hub, QWidget* parent = nullptr);

    QCheckBox* enabledSwitch() const { return enabled_; }
    QComboBox* ratePicker() const { return rate_; }
    QDoubleSpinBox* levelField() const { return level_; }
    QLabel* statusLine() const { return status_; }

    // Brings every control in line with the sender; unchanged values are left alone.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TimecodeSender& timecode_;
    QCheckBox* enabled_ = nullptr;
    QComboBox* rate_ = nullptr;
    QDoubleSpinBox* level_ = nullptr;
    QLabel* status_ = nullptr;
    bool statusIsError_ = false;
};

} // namespace tarnwick
