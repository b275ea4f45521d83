#pragma once
// Timed messages: the operator's list of OSC commands, each fired when the face passes its time of
// day, and the sampler the engine step drives. Each step fires every entry whose time the face has
// crossed since the previous step (the clock's crossing rule, clock/Crossing.h), in whatever mode,
// speed and direction the clock runs, across midnight, and never twice for one crossing. Messages
// leave through the OSC link, and only while sending is on.
#include "clock/ClockTime.h"
#include "controller/ClockController.h"
#include "controller/TimeFields.h"
#include "osc/TimedOSCIndex.h"
#include "osc/TimedOSCMessage.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace tarnwick {

class OSCLink;

class TimedMessages final : public QObject, public ClockController::Schedule {
    Q_OBJECT

public:
    // The last sample the engine step took.
    struct Sample {
        Instant instant;
        WallDate date;
        double seconds = 0;
    };

    // Becomes the hub's schedule for as long as it lives.
    TimedMessages(ClockController& hub, OSCLink& osc, QObject* parent = nullptr);
    ~TimedMessages() override;

    const std::vector<TimedOSCMessage>& messages() const { return messages_; }
    // A settings file's list (none: empty), in place of the current one.
    void replace(const std::vector<TimedOSCMessage>& messages);

    // The Timed Messages section's fields: a time and a command, checked when added.
    const TimeFields& scheduleTime() const { return scheduleTime_; }
    const QString& scheduleCommand() const { return scheduleCommand_; }
    const std::optional<QString>& scheduleError() const { return scheduleError_; }
    void setScheduleTime(const TimeFields& fields);
    void setScheduleCommand(const QString& text);
    void add();
    void remove(const Uuid& id);

    const std::optional<Sample>& lastSample() const { return previous_; }

    // ClockController::Schedule
    void sample(Instant at, WallDate date) override;
    std::span<const std::int32_t> plannedTimes() const override;
    void restartSampling() override { previous_.reset(); }
    void restartedAt(qint64 start) override;

private:
    void fire(const std::vector<std::string>& commands);
    void listChanged();

    ClockController& hub_;
    OSCLink& osc_;
    std::vector<TimedOSCMessage> messages_;
    TimedOSCIndex index_; // messages_ by time of day; rebuilt whenever the list changes
    std::optional<Sample> previous_;
    TimeFields scheduleTime_ = TimeFields::fromSeconds(0);
    QString scheduleCommand_;
    std::optional<QString> scheduleError_;
};

} // namespace tarnwick
