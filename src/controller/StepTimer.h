#pragma once
// The engine step's timer: single-shot, armed for an instant of the time source's monotonic clock
// rather than for a number of milliseconds, so that a step planned for the instant a timed message
// falls due runs then and not up to a millisecond later.
#include "clock/Instant.h"

#include <QObject>

#include <memory>

namespace tarnwick {

class TimeSource;

class StepTimer : public QObject {
    Q_OBJECT

public:
    // The timer for `source`: for a source that reads a kernel clock, the kernel's own timer on
    // that clock, to the nanosecond, watched on the calling (main) thread's event loop; for a
    // source that moves only by hand, a timer that records its instant and is fired by hand
    // (timeout() invoked, as the event loop would) once a test has moved the clock there.
    static std::unique_ptr<StepTimer> forSource(const TimeSource& source);

    // Arms the timer for `at`, replacing any earlier arming: timeout() follows once the clock has
    // reached `at`, never before.
    virtual void arm(Instant at) = 0;
    virtual void stop() = 0;
    bool isActive() const { return active_; }
    // The instant it is armed for: timeout() comes at it or after it.
    Instant deadline() const { return deadline_; }

signals:
    void timeout();

protected:
    bool active_ = false;
    Instant deadline_;
};

} // namespace tarnwick
