#pragma once
// The Time tab's controls for chasing incoming timecode: the "Chase LTC" switch beside the mode
// picker, and under it the source to chase, the freewheel time and the status line ("Chasing 25 fps
// LTC from Desk In 1 — 10:00:01:12", "Freewheeling", "No timecode on Desk In 1", or what went
// wrong). Everything it shows comes from the chase; every control only calls an operation.
#include <QObject>
#include <QString>

#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QWidget;

namespace tarnwick {

class TimecodeChase;

class ChaseControls : public QObject {
    Q_OBJECT

public:
    // The widgets are made as children of `parent`, for the tab to place.
    ChaseControls(TimecodeChase& chase, QWidget* parent);

    QCheckBox* chaseSwitch() const { return switch_; }
    // The source, the freewheel time and the status line, under the switch.
    QWidget* details() const { return details_; }
    QComboBox* sourcePicker() const { return source_; }
    QDoubleSpinBox* freewheelField() const { return freewheel_; }
    QLabel* statusLine() const { return status_; }

    void refresh();

private:
    TimecodeChase& chase_;
    QCheckBox* switch_ = nullptr;
    QWidget* details_ = nullptr;
    QComboBox* source_ = nullptr;
    QDoubleSpinBox* freewheel_ = nullptr;
    QLabel* status_ = nullptr;
    std::vector<QString> listed_; // the picker's names, "" for none first
    bool statusIsError_ = false;
};

} // namespace tarnwick
