#pragma once
// Timecode out: the face's time as LTC on the PipeWire audio source "Tarnwick LTC", while the view
// is shown and timecode is on. The output is handed the clock's course at once whenever the clock
// changes and a few times a second besides, so that a live face follows the wall clock (a set clock,
// a change of zone) and a failure shows within a pass. The samples themselves are made on
// PipeWire's data thread from the course handed over here (see LtcSource).
#include "clock/ClockTime.h"
#include "clock/TimecodeRate.h"
#include "preferences/PrefKey.h"
#include "preferences/Preferences.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

namespace tarnwick {

class ClockController;
class TimecodeOutput;

namespace prefs {
inline constexpr PrefKey<bool> timecodeEnabled{u"timecodeEnabled", false};
inline constexpr PrefKey<TimecodeRate> timecodeRate{u"timecodeRate", TimecodeRate::fps25};
// dBFS, in timecodeLevelRange.
inline constexpr PrefKey<double> timecodeLevel{u"timecodeLevel", -18.0};
} // namespace prefs

class TimecodeSender : public QObject {
    Q_OBJECT

public:
    static constexpr int passMs = 100;

    TimecodeSender(ClockController& hub, PreferencesStore& store, QObject* parent = nullptr);
    ~TimecodeSender() override;

    // Each setting is stored at once. A level is taken into the offered range (-30 to 0 dBFS) and
    // one that is not a number changes nothing; one stored outside the range (by hand, or by another
    // version) reads as the nearest level offered.
    bool enabled() const;
    TimecodeRate rate() const;
    double level() const;
    void setEnabled(bool on);
    void setRate(TimecodeRate rate);
    void setLevel(double dBFS);
    // "Sending 25 fps LTC", what went wrong, or "" while timecode is off (or the view is not shown).
    QString status() const;
    const TimecodeOutput& output() const { return *output_; }
    // One pass: the source brought in line with the settings and handed the clock's course.
    void publish();

signals:
    // The status line changed: one line for a log ("" when switched off).
    void statusChanged(const QString& status);

private:
    void start();
    void stop();
    void followClock();

    ClockController& hub_;
    Preferences prefs_;
    std::unique_ptr<TimecodeOutput> output_;
    QTimer timer_;
    ClockTime handedOver_; // the clock as last handed to the output
    QString status_;
};

} // namespace tarnwick
