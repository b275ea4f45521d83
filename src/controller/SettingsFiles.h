#pragma once
// Settings files: a show's clock configuration, appearance, timed messages and the settings of the
// output window, the web view and the timecode, exported to a JSON document and applied from one.
// Each feature's settings go in and out through that feature; a file is applied whole or not at
// all, and any failure is shown as the "Settings File" alert's text.
#include "controller/Background.h"
#include "preferences/PrefKey.h"
#include "preferences/Preferences.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>
#include <variant>

namespace tarnwick {

class Appearance;
class ClockController;
class OutputSettings;
class SidebarState;
class TimecodeChase;
class TimecodeChase;
class TimecodeSender;
class TimedMessages;
class WebView;
struct SettingsDocument;

namespace prefs {
// The settings files opened or saved last, newest first, one path a line.
inline constexpr PrefKey<std::string_view> recentSettingsFiles{u"recentSettingsFiles", ""};
} // namespace prefs

class SettingsFiles : public QObject {
    Q_OBJECT

public:
    // Everything a file carries, and the sidebar that shows the Time tab when a save is refused.
    struct Parts {
        ClockController& hub;
        Appearance& appearance;
        TimedMessages& timed;
        OutputSettings& output;
        WebView& web;
        TimecodeSender& timecode;
        TimecodeChase& chase;
        SidebarState& sidebar;
    };

    // How many files the recent list keeps.
    static constexpr qsizetype recentLimit = 8;
    // How long changes to the show gather before the kept copy is written, as preferences do.
    static constexpr int keepDelayMs = 200;

    SettingsFiles(const Parts& parts, PreferencesStore& store, QObject* parent = nullptr);
    ~SettingsFiles() override;

    // Validates the time controls; on success the document is ready in exported() and true is
    // returned (the window opens its save dialog); on failure the Time tab is selected.
    bool save();
    const SettingsDocument* exported() const { return exported_.get(); }
    // Writes the exported document atomically; errors are shown.
    bool writeExported(const QString& path);
    // The show as a settings file holds it; nothing while a time field is not a valid time.
    std::optional<SettingsDocument> document() const;

    // --- The open file -------------------------------------------------------------------------
    // Saves the show to `path` as save() and writeExported() do; on success `path` is the current
    // file, heads the recent list, and the status says it was saved.
    bool saveTo(const QString& path);
    // The file opened or saved last (empty when none), and whether the show has changed since.
    const QString& currentFile() const { return currentFile_; }
    bool modified() const { return modified_; }
    // The last quiet confirmation ("Saved “Show.json”."); empty when there is none.
    const QString& status() const { return status_; }
    QStringList recentFiles() const;

    // --- The kept show -------------------------------------------------------------------------
    // Keeps the current show in `path` from now on: a moment after each change (changes gather
    // for keepDelayMs) the show is compared with the kept copy and, when it differs, written
    // atomically by a worker of its own; on destruction it is written at once if the copy may not
    // hold it yet. A crash or a power cut loses at most that moment.
    void keepShowIn(const QString& path);
    // Applies the kept show, if there is a whole one, with the clock left live as at every start.
    bool restoreKeptShow();
    // The comparison now rather than in a moment: the modified mark follows, and a changed show
    // goes to the writer.
    void flushKeptShow();
    // $XDG_STATE_HOME/Tarnwick/Current Show.json (~/.local/state when the variable is unset).
    static QString defaultKeptShowPath();
    // Reads, decodes and applies a file; any failure shows the error and changes nothing.
    bool loadFile(const QString& path);
    // The same, with the reading and decoding on a worker thread (a large show takes tens of
    // milliseconds to decode): the file is applied, or its error shown, when loadDone() comes.
    // Files asked for one after another are applied in that order.
    void beginLoading(const QString& path);
    bool loadPending() const { return work_.pending() > 0; }
    void load(const SettingsDocument& document);

    const std::optional<QString>& error() const { return error_; }
    // The alert's heading: what failed with which file ("Could not open “Show.json”."), or
    // "Settings File" when no file is concerned.
    const QString& errorHeading() const { return errorHeading_; }
    void showError(const QString& description);
    void clearError();

signals:
    // A file asked for with beginLoading has been applied, or its error shown.
    void loadDone(bool loaded);

private:
    enum class Action { open, save };
    bool apply(std::variant<SettingsDocument, QString>& read, const QString& path);
    void failWith(Action action, const QString& path, const QString& description);
    void becomeCurrent(const QString& path);
    // What the modified mark compares: the document without the clock's running mode, which
    // pressing play changes but is no edit of the show.
    static SettingsDocument comparable(SettingsDocument document);
    void showChanged();
    // Compares the show with the kept copy and, when it changed, hands it to the writer.
    void keepNow();
    // Writes the show here and now if the kept copy may not hold it yet (the last way out).
    void keepBeforeExit();

    Parts parts_;
    Preferences prefs_;
    std::unique_ptr<SettingsDocument> exported_;
    std::optional<QString> error_;
    QString errorHeading_ = QStringLiteral("Settings File");
    QString currentFile_;
    std::unique_ptr<SettingsDocument> currentDocument_; // comparable() of the file as opened or saved
    bool modified_ = false;
    QString status_;
    QString keptPath_;
    // What the kept copy holds: compared before encoding, so a burst of changes that leaves the
    // show as it was (a fired timed message's status) costs no encoding and no write.
    std::unique_ptr<SettingsDocument> keptDocument_;    // the last handed to the writer
    std::unique_ptr<SettingsDocument> writtenDocument_; // the last the writer reported written
    QTimer keepTimer_;
    Background work_;
    // The kept copy's writer: encoding and writing a large show takes milliseconds (an fsync among
    // them) that the main loop, with timed messages due, must not spend.
    Background keepWork_;
};

} // namespace tarnwick
