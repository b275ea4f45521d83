#pragma once
// The clock hub: the one clock, the Time tab's fields, the engine step, the view's life and the
// notice that something changed. Each feature (appearance, OSC link, timed messages, video feeds,
// timecode, web view, settings files, output window) is its own object built on the hub: it calls
// the hub's operations, listens to its signals and tells it when its own state changed
// (noteChange). The hub knows none of them; the one it drives, the timed messages, it reaches
// through the Schedule interface. No widgets: a view shows state and calls operations. Time comes
// only from the injected TimeSource, so tests drive it by hand.
#include "clock/ClockTime.h"
#include "controller/StepTimer.h"
#include "controller/TimeFields.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace tarnwick {

class TimeSource;

class ClockController : public QObject {
    Q_OBJECT

public:
    // What the engine step asks of the timed messages.
    class Schedule {
    public:
        virtual ~Schedule() = default;
        // At the start of every engine step, before the clock advances: fire what the face has
        // crossed since the previous step.
        virtual void sample(Instant at, WallDate date) = 0;
        // The times of day (ascending) a step must wake for; empty while nothing would fire.
        virtual std::span<const std::int32_t> plannedTimes() const = 0;
        // The face jumped (a restart, a new mode, a loaded file): the next sample starts afresh.
        virtual void restartSampling() = 0;
        // A restart begins exactly on `start`, which no sample will see crossed.
        virtual void restartedAt(qint64 start) = 0;
    };

    // The clock configuration a settings file carries.
    struct ShowTime {
        bool live = true;
        qint64 start = 0;
        double speed = 1;
        Direction direction = Direction::forward;
        bool stopEnabled = false;
        qint64 stop = 0;
    };

    explicit ClockController(const TimeSource& time, QObject* parent = nullptr);
    ~ClockController() override;

    // --- The view's life -------------------------------------------------------------------
    // When the window's content appears: the configured start is recorded, the engine step runs and
    // is armed, and viewStarted() tells the features to start their tasks. When it goes away the
    // engine stops and viewStopped() tells them to stop theirs.
    void viewAppeared();
    void viewDisappeared();
    bool isViewActive() const { return viewActive_; }
    // The single-shot timer that runs the next engine step. It is armed after each step for the
    // earlier of 20 ms later and the next instant at which something falls due (a timed message,
    // the stop time, the end of a catch-up), and armed earlier whenever an operation brings such
    // an instant forward. nextEngineStep() is the instant it is armed for: the step runs then or
    // just after, never before. With the system clock it is the kernel's timer on that clock; with
    // a clock moved by hand, the test fires it.
    const StepTimer& engineTimer() const { return *engineTimer_; }
    Instant nextEngineStep() const { return engineTimer_->deadline(); }

    // --- Clock ----------------------------------------------------------------------------
    const ClockTime& clock() const { return clock_; }
    ClockTime::Reading currentReading() const;
    const TimeSource& timeSource() const { return time_; }
    // The timed messages the engine step samples (none until set; it must outlive the hub's use).
    void setSchedule(Schedule* schedule);

    // One engine step at `at`: timed messages are sampled, the clock advanced and its due events
    // reported. Every operation runs one at its own instant first.
    void advancePlayback(Instant at);
    void setMode(bool live);
    void togglePlayback(bool resumeAllowed);
    void restartPlayback(qint64 start, double speed);
    void transitionMode(bool toLive, std::optional<double> multiplier);
    // A catch-up to `target` at `multiplier` from wherever the clock stands (a remote command).
    void catchUp(double multiplier, int target);
    // A settings file's clock: a fresh clock and fresh Time tab fields; a playback file starts at
    // its starting time.
    void load(const ShowTime& show);

    // How the face takes up a reading of incoming timecode it chases.
    enum class Follow {
        lock,    // the code was found: playback starts from it ("started")
        correct, // the code runs on: the face meets its frame, and the messages it passes fire
        jump,    // the code jumped: the face is set to it, reported like Set Time ("started"), and
                 // no message between fires
    };
    // The face reads `seconds` at `at` (which may lie a little in the past: the frame's instant)
    // and runs from there at `speed` in `direction`, with no stop time: a playback of the code.
    void followTimecode(double seconds, Instant at, double speed, Direction direction, Follow how);

    // --- Time tab --------------------------------------------------------------------------
    qint64 configuredStart() const { return configuredStart_; }
    double configuredSpeed() const { return configuredSpeed_; }
    const TimeFields& startTime() const { return startTime_; }
    const TimeFields& stopTime() const { return stopTime_; }
    // The stop time in force: the clock's own (ClockTime::stopTarget), none while the stop is off.
    std::optional<qint64> stopTarget() const;
    bool stopEnabled() const { return clock_.stopTarget.has_value(); }
    const QString& speedText() const { return speedText_; }
    bool timeError() const { return timeError_; }
    bool stopError() const { return stopError_; }
    bool speedError() const { return speedError_; }

    // Editing a field changes only its text; nothing is validated until an action runs.
    void setStartTime(const TimeFields& fields);
    void setStopTime(const TimeFields& fields);
    void setSpeedText(const QString& text);

    void applyTime();
    // Set and hold: the same restart at the typed starting time, but paused there, waiting for the
    // next play (the clock reports that it started and paused at that time).
    void holdTime();
    void applyStopTime();
    void setStopEnabled(bool on);
    void applySpeed();
    // The speed as a remote command gives it: the field shows it and it applies at once.
    void applySpeed(double multiplier);
    void setDirection(Direction direction);
    // A start time from a remote command: the next restart begins there.
    void setConfiguredStart(qint64 seconds);
    // What a settings file would carry of the Time tab, or nothing while a field is not valid (the
    // stop fields count even while the stop time is off); touches nothing.
    std::optional<ShowTime> showTime() const;
    // The same, with each error shown in the Time tab.
    std::optional<ShowTime> validatedShowTime();

    // The derived texts of the Time tab and the readout.
    QString catchupNote() const; // "" when there is none
    std::optional<QString> activeStopNote() const;
    static QString readoutText(const ClockTime::Reading& reading);   // HH:MM:SS
    static QString readoutStatus(const ClockTime::Reading& reading); // "Paused" or "Stopped"

    // --- Change notification ------------------------------------------------------------------
    // Something a view shows has changed, here or in a feature: the engine step is planned again
    // (a change may bring the next due instant forward) and changed() is emitted.
    void noteChange();
    // The display tick calls this once a frame: it emits viewChanged() when anything a view shows
    // has changed since the last call, so a flood of commands costs the views one refresh a frame.
    bool flushViewChanges();

signals:
    // Something a view shows has changed. Emitted at once, for every change; views listen to
    // viewChanged() instead.
    void changed();
    // At most once per display frame: something changed since the previous frame.
    void viewChanged();
    // Every clock event, in order, with its seconds of day (the OSC link reports them).
    void eventReported(tarnwick::ClockTime::Event event, double seconds);
    // The view appeared or went away: the features start or stop their tasks.
    void viewStarted();
    void viewStopped();

private:
    void engineStep();
    void advancePlayback(Instant at, WallDate date);
    void captureLiveStart(WallDate date, Instant now);
    void reportEvent(ClockTime::Event event, double seconds);
    void reportDue(const ClockTime::Events& events);
    void replanEngineStep();
    std::span<const std::int32_t> plannedTimes() const;
    void restartSampling();
    void configureStart(qint64 seconds);
    void restart(qint64 start, double speed, std::optional<qint64> newStop);

    const TimeSource& time_;
    Schedule* schedule_ = nullptr;

    // Clock and time controls.
    ClockTime clock_;
    qint64 configuredStart_ = 0;
    double configuredSpeed_ = 1.0;
    TimeFields startTime_ = TimeFields::fromSeconds(0);
    TimeFields stopTime_ = TimeFields::fromSeconds(0);
    QString speedText_ = QStringLiteral("1");
    bool timeError_ = false;
    bool stopError_ = false;
    bool speedError_ = false;

    // Ticks and the view.
    bool viewActive_ = false;
    bool viewChangesPending_ = false;
    std::unique_ptr<StepTimer> engineTimer_;
    // The instant and date of the last engine step, run by the tick or at the start of an
    // operation: plans made after an operation start from there.
    Instant lastStepInstant_;
    WallDate lastStepDate_;
};

} // namespace tarnwick
