#pragma once
// The two update notices of the main window: the quiet banner in the sidebar for a release an
// automatic check found, and the "Tarnwick Updates" alert for a check the operator asked for.
#include "clock/ClockTime.h"

#include <QPointer>
#include <QWidget>

class QLabel;
#include <QMessageBox>

namespace tarnwick {

class UpdateChecker;

class UpdateBanner : public QWidget {
    Q_OBJECT

public:
    UpdateBanner(UpdateChecker* updates, QWidget* parent = nullptr);

    // Whether the banner belongs on screen for this reading: automatic checks on, a release
    // offered, and the clock live or standing (never over a running playback).
    bool wanted(bool live, const ClockTime::Reading& reading) const;
    void refresh(bool live, const ClockTime::Reading& reading);

private:
    QPointer<UpdateChecker> updates_;
    QLabel* text_ = nullptr;
};

// Presents the manual check's result on `window` while the checker holds one; closing the alert
// clears it. Safe to call again: a second result replaces the shown one.
class UpdateAlert : public QObject {
    Q_OBJECT

public:
    UpdateAlert(UpdateChecker* updates, QWidget* window);
    QMessageBox* box() const { return box_; }

private:
    void show();

    QPointer<UpdateChecker> updates_;
    QWidget* window_;
    QPointer<QMessageBox> box_;
};

} // namespace tarnwick
