#pragma once
// Settings files: a show's clock configuration, appearance, timed messages and the settings of the
// output window, the web view and the timecode, exported to a JSON document and applied from one.
// Each feature's settings go in and out through that feature; a file is applied whole or not at
// all, and any failure is shown as the "Settings File" alert's text.
#include "controller/Background.h"

#include <QObject>
#include <QString>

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

    explicit SettingsFiles(const Parts& parts, QObject* parent = nullptr);
    ~SettingsFiles() override;

    // Validates the time controls; on success the document is ready in exported() and true is
    // returned (the window opens its save dialog); on failure the Time tab is selected.
    bool save();
    const SettingsDocument* exported() const { return exported_.get(); }
    // Writes the exported document atomically; errors are shown.
    bool writeExported(const QString& path);
    // Reads, decodes and applies a file; any failure shows the error and changes nothing.
    bool loadFile(const QString& path);
    // The same, with the reading and decoding on a worker thread (a large show takes tens of
    // milliseconds to decode): the file is applied, or its error shown, when loadDone() comes.
    // Files asked for one after another are applied in that order.
    void beginLoading(const QString& path);
    bool loadPending() const { return work_.pending() > 0; }
    void load(const SettingsDocument& document);

    const std::optional<QString>& error() const { return error_; }
    void showError(const QString& description);
    void clearError();

signals:
    // A file asked for with beginLoading has been applied, or its error shown.
    void loadDone(bool loaded);

private:
    bool apply(std::variant<SettingsDocument, QString>& read);

    Parts parts_;
    std::unique_ptr<SettingsDocument> exported_;
    std::optional<QString> error_;
    Background work_;
};

} // namespace tarnwick
