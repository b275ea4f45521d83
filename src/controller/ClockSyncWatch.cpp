/*
 * Polls a clock source on a timer that runs between the hub's viewStarted and viewStopped, and
 * passes on only a reading whose assessment differs from the one held.
 */
#include "controller/ClockSyncWatch.h"

#include "controller/ClockController.h"
#include "system/KernelClockSync.h"

namespace tarnwick {

ClockSyncWatch::ClockSyncWatch(ClockController& hub, QObject* parent)
    : QObject(parent), hub_(hub), source_(&KernelClockSync::shared())
{
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &ClockSyncWatch::check);
    connect(&hub_, &ClockController::viewStarted, this, [this] {
        // The timer first fires a full interval after it starts, so this reading covers the first
        // five seconds.
        check();
        timer_.start();
    });
    connect(&hub_, &ClockController::viewStopped, &timer_, &QTimer::stop);
}

void ClockSyncWatch::setSource(const ClockSyncSource& source)
{
    source_ = &source;
    if (hub_.isViewActive()) check();
}

void ClockSyncWatch::check()
{
    const ClockSyncHealth health = ClockSyncHealth::assess(source_->read());
    if (health == health_) return;
    const bool newState = health.state != health_.state;
    // Stored before the signal goes out, so a slot that calls health() or warning() gets the new
    // values.
    health_ = health;
    if (newState) emit stateChanged(QString::fromStdString(health.stateLine()));
    hub_.noteChange();
}

std::optional<QString> ClockSyncWatch::warning() const
{
    const auto warning = health_.warning();
    if (!warning) return std::nullopt;
    return QString::fromStdString(*warning);
}

} // namespace tarnwick
