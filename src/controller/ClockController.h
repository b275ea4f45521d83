#pragma once
// The main window's controller: owns the one clock, the in-memory state of every tab, the
// timed messages, the OSC listener and sender, the QLab connection and the video feeds.
// It has no widgets: the window shows its state and calls its operations, and it signals
// `changed()` whenever something a view shows has changed. Time comes only from the injected
// TimeSource, so tests drive it by hand.
#include "clock/ClockTime.h"
#include "controller/StepTimer.h"
#include "controller/TimeFields.h"
#include "controller/WorkQueue.h"
#include "face/ClockFace.h"
#include "osc/OSCMessage.h"
#include "osc/OSCUDP.h"
#include "osc/TimedOSCIndex.h"
#include "osc/TimedOSCMessage.h"
#include "preferences/Preferences.h"
#include "system/KernelClockSync.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <variant>
#include <vector>

namespace tarnwick {

class PreferencesStore;
class TimeSource;
class UpdateChecker;
class QLabOSCConnection;
class FeedLoop;
struct SettingsDocument;
struct StillImage;
struct OSCCommand;
struct FaceAppearance;
enum class VideoFeed;
enum class BuiltInImage;
namespace web {
class WebViewServer;
}
enum class TimecodeRate;
class TimecodeOutput;

// The timed-message sampler: the last sample taken by the engine tick.
struct OSCScheduleSample {
    struct Sample {
        Instant instant;
        WallDate date;
        double seconds = 0;
    };
    std::optional<Sample> previous;
};

class ClockController : public QObject {
    Q_OBJECT

public:
    using OSCDestinationType = tarnwick::OSCDestinationType;
    enum class OSCSection { receive, send, timed };
    enum class SettingsTab { time, appearance, settings, osc };

    ClockController(PreferencesStore& store, const TimeSource& time, UpdateChecker* updates = nullptr,
                    QObject* parent = nullptr);
    ~ClockController() override;

    // --- The view's life -------------------------------------------------------------------
    // The window calls these when its content appears and goes away: appearing records the
    // configured start and starts the engine tick, the OSC listener and the feed loop;
    // disappearing stops all of them and closes the QLab connection.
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
    // The single-shot delay after which the feed loop makes its first pass.
    const QTimer& feedStartDelay() const { return feedStartDelay_; }
    Instant nextEngineStep() const { return engineTimer_->deadline(); }

    // --- Clock ----------------------------------------------------------------------------
    const ClockTime& clock() const { return clock_; }
    ClockTime::Reading currentReading() const;
    const TimeSource& timeSource() const { return time_; }

    void advancePlayback(Instant at);
    void setMode(bool live);
    void togglePlayback(bool resumeAllowed);
    void restartPlayback(qint64 start, double speed);
    void transitionMode(bool toLive, std::optional<double> multiplier);
    void captureLiveStart(WallDate date);
    void sendEvent(ClockTime::Event event, double seconds);
    void sampleTimedOSC(Instant at);

    // --- Trust in the system clock -------------------------------------------------------------
    // While the view is shown the kernel's view of the system clock is read every few seconds
    // (and at once when the view appears). The source is the kernel unless a test puts another.
    void setClockSyncSource(const ClockSyncSource& source);
    const ClockSyncHealth& clockSync() const { return clockSync_; }
    // The readout's quiet warning; none while the clock can be trusted.
    std::optional<QString> clockSyncWarning() const;
    const QTimer& clockSyncTimer() const { return clockSyncTimer_; }
    static constexpr int clockSyncIntervalMs = 5'000;

    // --- Time tab --------------------------------------------------------------------------
    qint64 configuredStart() const { return configuredStart_; }
    double configuredSpeed() const { return configuredSpeed_; }
    const TimeFields& startTime() const { return startTime_; }
    const TimeFields& stopTime() const { return stopTime_; }
    qint64 stopTarget() const { return stopTarget_; }
    bool stopEnabled() const { return stopEnabled_; }
    const QString& speedText() const { return speedText_; }
    bool timeError() const { return timeError_; }
    bool stopError() const { return stopError_; }
    bool speedError() const { return speedError_; }

    // Editing a field changes only its text; nothing is validated until an action runs.
    void setStartTime(const TimeFields& fields);
    void setStopTime(const TimeFields& fields);
    void setSpeedText(const QString& text);

    void applyTime();
    void applyStopTime();
    void setStopEnabled(bool on);
    void applySpeed();
    void setDirection(Direction direction);

    // The derived texts of the Time tab and the readout.
    QString catchupNote() const; // "" when there is none
    std::optional<QString> activeStopNote() const;
    static QString readoutText(const ClockTime::Reading& reading);   // HH:MM:SS
    static QString readoutStatus(const ClockTime::Reading& reading); // "Paused" or "Stopped"

    // --- Appearance --------------------------------------------------------------------------
    Preferences& preferences() { return prefs_; }
    const Preferences& preferences() const { return prefs_; }
    // The stored appearance settings as typed values, read afresh.
    FaceAppearance appearance() const;
    ClockFace clockFace(const ClockTime::Reading& reading) const;
    QColor ink() const;
    QColor tickColor() const;
    QColor handColor() const;
    QColor panelBackground() const; // transparent when not set
    QColor faceColor() const;
    static std::optional<std::array<double, 3>> colorComponents(const QString& text);
    static QString storedValue(const QColor& color);
    // Colour wells and other appearance controls write through these so views hear of it.
    void setColorPreference(Pref key, const QColor& color);
    void notifyPreferencesChanged();

    // --- OSC: receive and send ---------------------------------------------------------------
    bool oscReceiveEnabled() const;
    QString oscListenPort() const;
    bool oscSendEnabled() const;
    QString oscDestinationHost() const;
    QString oscDestinationPort() const;
    OSCDestinationType oscDestinationType() const { return prefs_.oscDestinationType(); }
    QString qlabWorkspace() const;
    const QString& qlabPasscode() const { return qlabPasscode_; }

    void setOscReceiveEnabled(bool on);
    void setOscListenPort(const QString& text);
    void setOscSendEnabled(bool on);
    void setOscDestinationHost(const QString& host);
    void setOscDestinationPort(const QString& port);
    void setOscDestinationType(OSCDestinationType type);
    void setQlabWorkspace(const QString& workspace);
    void setQlabPasscode(const QString& passcode);

    const QString& oscListenStatus() const { return oscListenStatus_; }
    const std::optional<QString>& oscLastReceived() const { return oscLastReceived_; }
    const std::optional<QString>& oscSendStatus() const { return oscSendStatus_; }
    const QString& oscMessageText() const { return oscMessageText_; }
    void setOscMessageText(const QString& text);
    OSCSection oscSection() const { return oscSection_; }
    void setOscSection(OSCSection section);

    // How long a generic send may take before its status reports the timeout (3 s unless
    // changed; tests shorten it).
    void setOscSendTimeout(std::chrono::milliseconds timeout) { udpSender_.setTimeout(timeout); }

    void receiveOSC(std::span<const std::uint8_t> datagram);
    // How many received commands were performed since the controller was made.
    std::uint64_t oscCommandsPerformed() const { return oscCommandsPerformed_; }
    void sendOSC(const OSCMessage& message, bool showSuccess);
    void sendCustomMessage();

    // --- Timed messages ----------------------------------------------------------------------
    const std::vector<TimedOSCMessage>& scheduledMessages() const { return scheduledMessages_; }
    const TimeFields& scheduleTime() const { return scheduleTime_; }
    const QString& scheduleCommand() const { return scheduleCommand_; }
    const std::optional<QString>& scheduleError() const { return scheduleError_; }
    void setScheduleTime(const TimeFields& fields);
    void setScheduleCommand(const QString& text);
    void addTimedOSC();
    void removeTimedOSC(const Uuid& id);
    const OSCScheduleSample& scheduleSample() const { return scheduleSample_; }

    // --- Video feeds and the still image -----------------------------------------------------
    std::map<VideoFeed, QSizeF> requestedFeedSizes() const;
    const std::set<VideoFeed>& feedFailures() const;
    const StillImage* stillImage() const { return stillImage_.get(); }
    const std::optional<QString>& stillImageError() const { return stillImageError_; }
    const QStringList& customImagePresets() const { return customImagePresets_; }
    const QString& imagePresetName() const { return imagePresetName_; }
    bool showingImagePresetName() const { return showingImagePresetName_; }
    void setImagePresetName(const QString& name);
    // The image actions decode, encode and write on a worker thread, in the order asked for;
    // each result (the new picture, or the image error) arrives later through imageWorkDone().
    void loadBuiltInImage(BuiltInImage image);
    void loadPresetImage(const QString& name);
    void importImage(const QString& path);
    void removeStillImage();
    void beginSaveImagePreset(); // "Save Image as Preset…": prefill the name, open the prompt
    void cancelSaveImagePreset();
    void saveImagePreset(); // the picture shown when asked
    // Image actions asked for whose results have not arrived yet.
    bool imageWorkPending() const { return imageWork_.pending() > 0; }
    void setFeedEnabled(VideoFeed feed, bool on);
    void setFeedFlipped(VideoFeed feed, bool on);
    void publishFeedPass(); // one pass of the feed loop (the loop's timer calls it every 33 ms)

    // --- Timecode out --------------------------------------------------------------------------
    // While the view is shown and timecode is on, the face's time goes out as LTC on the PipeWire
    // audio source "Tarnwick LTC". Each setting is stored at once; a level is taken into the offered
    // range (-30 to 0 dBFS) and one that is not a number changes nothing.
    bool timecodeEnabled() const;
    TimecodeRate timecodeRate() const;
    double timecodeLevel() const;
    void setTimecodeEnabled(bool on);
    void setTimecodeRate(TimecodeRate rate);
    void setTimecodeLevel(double dBFS);
    // "Sending 25 fps LTC", what went wrong, or "" while timecode is off (or the view is not shown).
    QString timecodeStatus() const;
    const TimecodeOutput& timecodeOutput() const { return *timecode_; }
    // One pass: the source brought in line with the settings and handed the face's motion. Runs
    // a few times a second, and at once whenever the clock or a timecode setting changes.
    void publishTimecode();
    static constexpr int timecodePassMs = 100;

    // --- Settings files ----------------------------------------------------------------------
    // Validates the time controls; on success the document is ready in exportedSettings() and
    // true is returned (the window opens its save dialog); on failure the Time tab is selected.
    bool save();
    const SettingsDocument* exportedSettings() const { return exportedSettings_.get(); }
    // Writes the exported document atomically; errors go to showFileError.
    bool writeExportedSettings(const QString& path);
    // Reads, decodes and applies a file; any failure shows the error and changes nothing.
    bool loadFile(const QString& path);
    // The same, with the reading and decoding on a worker thread (a large show takes tens of
    // milliseconds to decode): the file is applied, or its error shown, when fileLoadDone()
    // comes. Files asked for one after another are applied in that order.
    void beginLoadingFile(const QString& path);
    bool fileLoadPending() const { return fileWork_.pending() > 0; }
    void load(const SettingsDocument& document);
    void showFileError(const QString& description);
    const std::optional<QString>& fileError() const { return fileError_; }
    void clearFileError();

    // --- Sidebar -------------------------------------------------------------------------------
    SettingsTab selectedTab() const { return selectedTab_; }
    void setSelectedTab(SettingsTab tab);
    double preferredSidebarWidth() const;
    void setPreferredSidebarWidth(double width);
    std::optional<double> sidebarDragOrigin() const { return sidebarDragOrigin_; }
    std::optional<double> draggedSidebarWidth() const { return draggedSidebarWidth_; }
    void setSidebarDrag(std::optional<double> origin, std::optional<double> width);

    // --- The output window -------------------------------------------------------------------
    // Whether it is open, the screen it belongs on (a name; empty follows the primary screen) and
    // whether the digital readout shows under the face. Each is stored at once.
    bool outputWindowVisible() const;
    void setOutputWindowVisible(bool on);
    QString outputScreen() const;
    void setOutputScreen(const QString& name);
    bool outputShowsDigitalReadout() const;
    void setOutputShowsDigitalReadout(bool on);

    // --- The web view (ClockControllerWeb.cpp) --------------------------------------------------
    // A read-only page of the clock, served on a TCP port while the view is shown and it is on.
    bool webViewEnabled() const;
    void setWebViewEnabled(bool on);
    qint64 webViewPort() const;
    void setWebViewPort(qint64 port);
    // "Serving the clock at http://HOST:PORT/", what keeps it from serving, or empty while off.
    const QString& webViewStatus() const { return webViewStatus_; }
    bool webViewServing() const;
    web::WebViewServer* webViewServer() const { return webView_.get(); }

    UpdateChecker* updates() const { return updates_; }

    // --- Views ---------------------------------------------------------------------------------
    // The display tick calls this once a frame: it emits viewChanged() when anything a view shows
    // has changed since the last call, so a flood of commands costs the views one refresh a frame.
    bool flushViewChanges();

signals:
    // Something a view shows has changed (fields, statuses, preferences written here). Emitted at
    // once, for every change; views listen to viewChanged() instead.
    void changed();
    // At most once per display frame: something changed since the previous frame.
    void viewChanged();
    // Every clock event handed to the OSC reporter, in order, with its seconds of day.
    void eventReported(tarnwick::ClockTime::Event event, double seconds);
    // Every message that leaves through sendOSC while sending is enabled.
    void oscMessageSent(const tarnwick::OSCMessage& message, bool showSuccess);
    // The system clock's state changed (not merely its estimated error): one line for a log.
    void clockSyncStateChanged(const QString& line);
    // The timecode's status line changed: one line for a log ("" when switched off).
    void timecodeStatusChanged(const QString& status);
    // An image action's result has been applied (after changed()).
    void imageWorkDone();
    // A file asked for with beginLoadingFile has been applied, or its error shown.
    void fileLoadDone(bool loaded);

private:
    void initOSC();
    void initClockSync();
    void checkClockSync();
    void initFeeds();
    void initWeb();
    void reconcileWebView();
    void startFeeds();
    void stopFeeds();
    void prepareFaceFeed();
    void feedPass(bool prepareOnly);
    void initTimecode();
    void startTimecode();
    void stopTimecode();
    void timecodeFollowsClock();
    void engineStep();
    void advancePlayback(Instant at, WallDate date);
    void sampleTimedOSC(Instant at, WallDate date);
    void captureLiveStart(WallDate date, Instant now);
    void reportDue(const ClockTime::Events& events);
    std::span<const std::int32_t> plannedTimes() const;

    void replanEngineStep();
    void timedListChanged();
    void sendTimedMessagesAt(qint64 start);
    void catchUp(double multiplier, int target, Instant now);
    void storeHexFaceColour(const std::string& hex);
    void restartListener();
    void stopListener();
    void listenerSettled();
    void destinationChanged();
    void closeQLabConnection();
    void performCommand(const OSCCommand& command, Instant now);
    template <class Work, class Apply> void imageAction(Work work, Apply apply);
    bool applySettingsFile(std::variant<SettingsDocument, QString>& read);
    void notify();

    PreferencesStore& store_;
    Preferences prefs_;
    const TimeSource& time_;
    UpdateChecker* updates_ = nullptr;

    // Clock and time controls.
    ClockTime clock_;
    qint64 configuredStart_ = 0;
    double configuredSpeed_ = 1.0;
    TimeFields startTime_ = TimeFields::fromSeconds(0);
    TimeFields stopTime_ = TimeFields::fromSeconds(0);
    qint64 stopTarget_ = 0;
    bool stopEnabled_ = false;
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

    // Trust in the system clock.
    const ClockSyncSource* clockSyncSource_ = &KernelClockSync::shared();
    ClockSyncHealth clockSync_; // taken as synchronised until the first reading says otherwise
    QTimer clockSyncTimer_;

    // OSC.
    QString qlabPasscode_;
    std::unique_ptr<QLabOSCConnection> qlabConnection_;
    std::unique_ptr<OSCUDP::Listener> listener_;
    OSCUDP::Sender udpSender_; // the generic destination's sockets and looked-up names
    QTimer listenerSettle_;
    QString listenerPortText_;
    QString oscListenStatus_ = QStringLiteral("Receiving off");
    std::optional<QString> oscLastReceived_;
    std::optional<QString> oscSendStatus_;
    QString oscMessageText_;
    OSCSection oscSection_ = OSCSection::send;
    std::uint64_t oscCommandsPerformed_ = 0;

    // Timed messages.
    std::vector<TimedOSCMessage> scheduledMessages_;
    TimedOSCIndex timedIndex_; // scheduledMessages_ by time of day; rebuilt by timedListChanged()
    OSCScheduleSample scheduleSample_;
    TimeFields scheduleTime_ = TimeFields::fromSeconds(0);
    QString scheduleCommand_;
    std::optional<QString> scheduleError_;

    // Feeds and the still image.
    std::unique_ptr<FeedLoop> feedLoop_;
    QTimer feedTimer_;
    QTimer feedStartDelay_;
    std::unique_ptr<StillImage> stillImage_;
    std::optional<QString> stillImageError_;
    QStringList customImagePresets_;
    QString imagePresetName_;
    bool showingImagePresetName_ = false;

    // Timecode out.
    std::unique_ptr<TimecodeOutput> timecode_;
    QTimer timecodeTimer_;
    ClockTime timecodeClock_; // the clock as last handed to the output
    QString timecodeStatus_;

    // Settings files.
    std::unique_ptr<SettingsDocument> exportedSettings_;
    std::optional<QString> fileError_;

    // The web view.
    std::unique_ptr<web::WebViewServer> webView_;
    QString webViewStatus_;
    std::optional<qint64> webViewTried_; // the port last tried while serving was wanted
    bool webViewActiveSeen_ = false;     // the view's state when serving was last decided
    bool webViewDirty_ = true;           // a web view setting was written since

    // Sidebar.
    SettingsTab selectedTab_ = SettingsTab::time;
    std::optional<double> sidebarDragOrigin_;
    std::optional<double> draggedSidebarWidth_;

    // Last, so that they are destroyed first: each waits for the work running now.
    WorkQueue imageWork_{this};
    WorkQueue fileWork_{this};
};

template <> struct EnumCases<ClockController::OSCSection> {
    static constexpr std::array<std::pair<ClockController::OSCSection, std::string_view>, 3> list{{
        {ClockController::OSCSection::receive, "Receive"},
        {ClockController::OSCSection::send, "Send"},
        {ClockController::OSCSection::timed, "Timed Messages"},
    }};
};

template <> struct EnumCases<ClockController::SettingsTab> {
    static constexpr std::array<std::pair<ClockController::SettingsTab, std::string_view>, 4> list{{
        {ClockController::SettingsTab::time, "Time"},
        {ClockController::SettingsTab::appearance, "Appearance"},
        {ClockController::SettingsTab::settings, "Settings"},
        {ClockController::SettingsTab::osc, "OSC"},
    }};
};

} // namespace tarnwick
