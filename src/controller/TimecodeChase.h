#pragma once
// Timecode in: the face chasing the LTC of a source the user picked (a desk, a DAW, a video server,
// another show clock). While the switch is on and the view is shown, an input stream decodes the
// source and the follower's rules (timecode/ChaseFollower.h) say what the face does: the clock is
// in playback at the code's time and speed, jumps with it, freewheels when it stops and then holds.
// Every other feature (the readout, the feeds, the web view, LTC out, timed messages) follows the
// clock as it always does.
//
// Chasing ends when the switch goes off, when any other mode or transport operation changes the
// clock, or when the source goes away; the status says why. Chasing this program's own "Tarnwick
// LTC" is refused: the face would chase itself.
#include "clock/ClockTime.h"
#include "clock/TimecodeRate.h"
#include "preferences/PrefKey.h"
#include "preferences/Preferences.h"
#include "timecode/ChaseFollower.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace tarnwick {

class AudioSources;
class ClockController;
class LtcInput;

namespace prefs {
inline constexpr PrefKey<bool> chaseEnabled{u"timecodeChaseEnabled", false};
// The node.name of the source; "" for none.
inline constexpr PrefKey<std::string_view> chaseSource{u"timecodeChaseSource", ""};
// Seconds, in chaseFreewheelRange.
inline constexpr PrefKey<double> chaseFreewheel{u"timecodeChaseFreewheel", 1.0};
} // namespace prefs

class TimecodeChase : public QObject {
    Q_OBJECT

public:
    // How often the decoded frames are taken up while an input is open, how often a source is
    // looked for while none is, and how often one that could not be opened is tried again.
    static constexpr int pollMs = 20;
    static constexpr int idleMs = 200;
    static constexpr int retryMs = 2000;

    struct SourceChoice {
        QString name;
        QString description;
    };

    TimecodeChase(ClockController& hub, PreferencesStore& store, QObject* parent = nullptr);
    ~TimecodeChase() override;

    bool enabled() const;
    QString source() const;
    double freewheel() const;
    // Each is stored at once. A freewheel time is taken into the offered range; one that is not a
    // number changes nothing.
    void setEnabled(bool on);
    void setSource(const QString& name);
    void setFreewheel(double seconds);

    // Connects to the daemon to list its sources, if that is not done yet (the list is kept current
    // from then on). Nothing connects before it is asked for or the chase is switched on.
    void lookForSources();
    // The audio sources to choose from, by description (this program's own left out); empty before
    // anything looked for them.
    std::vector<SourceChoice> sources() const;
    // "Chasing 25 fps LTC from Desk In 1 — 10:00:01:12", "Freewheeling", "No timecode on Desk In 1",
    // why the input cannot be opened or why chasing ended; "" while off.
    QString status() const;
    // The face follows the code (locked or freewheeling).
    bool isFollowing() const;

signals:
    // The status line changed its sense (not merely the label it shows): one line for a log.
    void statusChanged(const QString& status);

private:
    enum class Problem { none, noSource, ownSource, noDaemon, refused, sourceGone };

    void start();
    void stop();
    void restart();
    void schedule();
    void poll();
    void open();
    void close();
    void takeFrames();
    void apply(int kind, double seconds, Instant at, double speed, Direction direction);
    void clockChanged();
    void end(const QString& why);
    QString describe(const QString& name) const;
    void announce();

    ClockController& hub_;
    Preferences prefs_;
    std::unique_ptr<AudioSources> sources_;
    std::unique_ptr<LtcInput> input_;
    std::unique_ptr<ChaseFollower> follower_;
    QTimer timer_;
    Problem problem_ = Problem::none;
    std::optional<Instant> retryAt_;
    std::uint64_t linkedSerial_ = 0;
    bool applying_ = false;
    bool drives_ = false; // the clock is the chase's (it has set it since the lock)
    ClockTime expected_;  // the clock as the chase last left it
    SignalReader reader_; // of the signal since it was opened
    QString ended_;       // why chasing ended, shown until it is switched on again
    QString announced_;
};

} // namespace tarnwick
