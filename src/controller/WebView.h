#pragma once
// The web view: a read-only page of the clock for phones, tablets and screens on the network,
// served on a TCP port while the view is shown and the setting is on. The server is fed the
// clock's course and the face from the same state and settings the window draws from.
#include "base/EnumText.h"
#include "preferences/PrefKey.h"
#include "preferences/Preferences.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

#include <memory>
#include <optional>

namespace tarnwick {

class Appearance;
class ClockController;
class OutputSettings;
namespace web {
class WebViewServer;
}

// Where the page is served: on every network the computer is on, to this computer alone, or on
// one address of the operator's choosing (the show network's, say, and not the venue's Wi-Fi).
enum class WebListen { everyNetwork, thisComputer, oneAddress };
template <> struct EnumCases<WebListen> {
    static constexpr std::array<std::pair<WebListen, std::string_view>, 3> list{{
        {WebListen::everyNetwork, "Every network"},
        {WebListen::thisComputer, "This computer only"},
        {WebListen::oneAddress, "One address"},
    }};
};

namespace prefs {
inline constexpr PrefKey<bool> webViewEnabled{u"webViewEnabled", false};
inline constexpr PrefKey<qint64> webViewPort{u"webViewPort", 8080};
inline constexpr PrefKey<WebListen> webViewListen{u"webViewListen", WebListen::everyNetwork};
inline constexpr PrefKey<std::string_view> webViewAddress{u"webViewAddress", ""};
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
    WebListen listen() const;
    void setListen(WebListen where);
    // The one address, when that is where it listens (kept as typed).
    QString address() const;
    void setAddress(const QString& address);
    // Whether the address is asked for (the operator chose one address).
    bool asksForAddress() const { return listen() == WebListen::oneAddress; }
    // A port another program holds is tried again this often, until it is free.
    static constexpr std::chrono::seconds busyPortRetry{2};
    // "Serving the clock at http://HOST:PORT/", what keeps it from serving, or empty while off.
    const QString& status() const { return status_; }
    bool serving() const;
    web::WebViewServer* server() const { return server_.get(); }

signals:
    void statusChanged(const QString& status);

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
    QTimer retry_;                // a busy port's next try
    bool activeSeen_ = false;     // the view's state when serving was last decided
    bool dirty_ = true;           // a web view setting was written since
};

} // namespace tarnwick
