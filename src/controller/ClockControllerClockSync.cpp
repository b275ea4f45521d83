// Trust in the system clock: the kernel's view of it read every few seconds while the view is
// shown, kept as a ClockSyncHealth for the readout's warning, with one signal per change of state
// for a log.
#include "controller/ClockController.h"

namespace tarnwick {

void ClockController::initClockSync()
{
    clockSyncTimer_.setInterval(clockSyncIntervalMs);
    connect(&clockSyncTimer_, &QTimer::timeout, this, &ClockController::checkClockSync);
}

void ClockController::setClockSyncSource(const ClockSyncSource& source)
{
    clockSyncSource_ = &source;
    if (viewActive_) checkClockSync();
}

void ClockController::checkClockSync()
{
    const ClockSyncHealth health = ClockSyncHealth::assess(clockSyncSource_->read());
    if (health == clockSync_) return;
    const bool newState = health.state != clockSync_.state;
    clockSync_ = health;
    if (newState) emit clockSyncStateChanged(QString::fromStdString(health.stateLine()));
    notify();
}

std::optional<QString> ClockController::clockSyncWarning() const
{
    const auto warning = clockSync_.warning();
    if (!warning) return std::nullopt;
    return QString::fromStdString(*warning);
}

} // namespace tarnwick
