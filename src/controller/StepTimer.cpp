#include "controller/StepTimer.h"

#include "clock/TimeSource.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace tarnwick {
namespace {

constexpr std::int64_t nsPerSecond = 1'000'000'000;
constexpr std::int64_t nsPerMs = 1'000'000;

// A timerfd on the source's own clock, armed for an absolute instant: the kernel wakes the event
// loop at that nanosecond, where a millisecond timer would round the wait up by as much as a
// whole millisecond.
class KernelStepTimer final : public StepTimer {
public:
    explicit KernelStepTimer(int fd) : fd_(fd), notifier_(fd, QSocketNotifier::Read)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, &KernelStepTimer::expired);
    }

    ~KernelStepTimer() override
    {
        notifier_.setEnabled(false);
        ::close(fd_);
    }

    void arm(Instant at) override
    {
        // An all-zero instant would disarm the timer instead; one nanosecond is as much in the past.
        const std::int64_t ns = std::max<std::int64_t>(at.nanoseconds, 1);
        itimerspec spec{};
        spec.it_value.tv_sec = ns / nsPerSecond;
        spec.it_value.tv_nsec = ns % nsPerSecond;
        // Setting the timer also clears an expiry not yet read, so a replaced arming never fires.
        ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &spec, nullptr);
        deadline_ = at;
        active_ = true;
    }

    void stop() override
    {
        const itimerspec disarmed{};
        ::timerfd_settime(fd_, 0, &disarmed, nullptr);
        active_ = false;
    }

private:
    void expired()
    {
        std::uint64_t expiries = 0;
        // Nothing to read: the timer was re-armed or stopped after the kernel woke the loop.
        if (::read(fd_, &expiries, sizeof expiries) != ssize_t(sizeof expiries)) return;
        active_ = false;
        emit timeout();
    }

    int fd_;
    QSocketNotifier notifier_;
};

// Where the kernel offers no timer on that clock: Qt's precise timer, which counts whole
// milliseconds from when it is started, so the wait is rounded up.
class MillisecondStepTimer final : public StepTimer {
public:
    explicit MillisecondStepTimer(const TimeSource& source) : source_(source)
    {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            active_ = false;
            emit timeout();
        });
    }

    void arm(Instant at) override
    {
        const Instant now = source_.now();
        const std::int64_t wait = std::max<std::int64_t>(0, at.nanoseconds - now.nanoseconds);
        const std::int64_t ms = (wait + nsPerMs - 1) / nsPerMs;
        deadline_ = Instant{now.nanoseconds + ms * nsPerMs};
        active_ = true;
        timer_.start(int(ms));
    }

    void stop() override
    {
        timer_.stop();
        active_ = false;
    }

private:
    const TimeSource& source_;
    QTimer timer_;
};

// A clock that moves only by hand never reaches an instant by itself: the test that moves it
// fires the timer.
class ManualStepTimer final : public StepTimer {
public:
    ManualStepTimer()
    {
        connect(this, &StepTimer::timeout, this, [this] { active_ = false; });
    }

    void arm(Instant at) override
    {
        deadline_ = at;
        active_ = true;
    }

    void stop() override { active_ = false; }
};

} // namespace

std::unique_ptr<StepTimer> StepTimer::forSource(const TimeSource& source)
{
    const auto clock = source.kernelClock();
    if (!clock) return std::make_unique<ManualStepTimer>();
    const int fd = ::timerfd_create(*clock, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) return std::make_unique<MillisecondStepTimer>(source);
    return std::make_unique<KernelStepTimer>(fd);
}

} // namespace tarnwick
