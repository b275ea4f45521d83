#pragma once
// Trust in the system clock: while the view is shown the kernel's view of the system clock is read
// every few seconds (and at once when the view appears), kept as a ClockSyncHealth for the readout's
// quiet warning, with one signal per change of state for a log.
#include "clock/ClockSync.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace tarnwick {

class ClockController;

class ClockSyncWatch : public QObject {
    Q_OBJECT

public:
    static constexpr int intervalMs = 5'000;

    // Reads the kernel unless a test puts another source.
    explicit ClockSyncWatch(ClockController& hub, QObject* parent = nullptr);

    void setSource(const ClockSyncSource& source);
    const ClockSyncHealth& health() const { return health_; }
    // The readout's quiet warning; none while the clock can be trusted.
    std::optional<QString> warning() const;
    const QTimer& timer() const { return timer_; }

signals:
    // The state changed (not merely the estimated error): one line for a log.
    void stateChanged(const QString& line);

private:
    void check();

    ClockController& hub_;
    const ClockSyncSource* source_;
    ClockSyncHealth health_; // taken as synchronised until the first reading says otherwise
    QTimer timer_;
};

} // namespace tarnwick
