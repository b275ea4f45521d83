#pragma once
// The web view: a read-only page of the clock for phones, tablets and screens on the network,
// served on a TCP port while the view is shown and the setting is on. The server is fed the
// clock's course and the face from the same state and settings the window draws from.
#include "preferences/PrefKey.h"
#include "preferences/Preferences.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tarnwick {

class Appearance;
class ClockController;
class OutputSettings;
namespace web {
class WebViewServer;
}

namespace prefs {
inline constexpr PrefKey<bool> webViewEnabled{u"webViewEnabled", false};
inline constexpr PrefKey<qint64> webViewPort{u"webViewPort", 8080};
} // namespace prefs

class WebView : public QObject {
    Q_OBJECT

public:
    WebView(ClockController& hub, Appearance& appearance, OutputSettings& output, PreferencesStore& store,
            QObject* parent = nullptr);
    ~WebView() override;

    bool enabled() const;
    void setEnabled(bool on);
    qint64 port() const;
    void setPort(qint64 port);
    // "Serving the clock at http://HOST:PORT/", what keeps it from serving, or empty while off.
    const QString& status() const { return status_; }
    bool serving() const;
    web::WebViewServer* server() const { return server_.get(); }

private:
    void reconcile();
    void settingsWritten();

    ClockController& hub_;
    Appearance& appearance_;
    OutputSettings& output_;
    Preferences prefs_;
    std::unique_ptr<web::WebViewServer> server_;
    QString status_;
    std::optional<qint64> tried_; // the port last tried while serving was wanted
    bool activeSeen_ = false;     // the view's state when serving was last decided
    bool dirty_ = true;           // a web view setting was written since
};

} // namespace tarnwick
