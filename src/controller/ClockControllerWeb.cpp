// The web view: a read-only page of the clock for phones, tablets and screens on the network.
// The controller owns the server, serves while the view is shown and the setting is on, and feeds
// it the clock's course and the face from the same state and settings the window draws from.
#include "controller/ClockController.h"

#include "face/FaceAppearance.h"
#include "face/OutputLayout.h"
#include "web/WebViewServer.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace tarnwick {
namespace {

bool isTCPPort(qint64 port)
{
    return port >= 1 && port <= 65535;
}

// The address a phone on the same network would type: the first IPv4 address of an interface that
// is up and not the loopback; "localhost" on a machine with no network.
QString reachableHost()
{
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLinkLocal())
                return address.toString();
        }
    }
    return QStringLiteral("localhost");
}

QString failureText(const web::WebViewServer& server, qint64 port)
{
    switch (server.failure()) {
    case web::WebViewServer::Failure::addressInUse:
        return QStringLiteral("Port %1 is in use by another program; choose another port.").arg(port);
    case web::WebViewServer::Failure::accessDenied:
        return QStringLiteral("Port %1 needs administrator rights; choose a port from 1024 up.").arg(port);
    default:
        return QStringLiteral("Could not serve the clock on port %1: %2").arg(port).arg(server.errorString());
    }
}

} // namespace

void ClockController::initWeb()
{
    // Every change a view could show may change the clock's course, the face or whether to serve.
    connect(this, &ClockController::changed, this, [this] {
        reconcileWebView();
        if (webView_) webView_->changed();
    });
}

bool ClockController::webViewEnabled() const
{
    return prefs_.boolean(Pref::webViewEnabled);
}

void ClockController::setWebViewEnabled(bool on)
{
    if (on == webViewEnabled()) return;
    prefs_.setBoolean(Pref::webViewEnabled, on);
    webViewTried_.reset();
    webViewDirty_ = true;
    notify();
}

qint64 ClockController::webViewPort() const
{
    return prefs_.integer(Pref::webViewPort);
}

void ClockController::setWebViewPort(qint64 port)
{
    if (port == webViewPort()) return;
    prefs_.setInteger(Pref::webViewPort, port);
    webViewTried_.reset();
    webViewDirty_ = true;
    notify();
}

bool ClockController::webViewServing() const
{
    return webView_ && webView_->isListening();
}

void ClockController::reconcileWebView()
{
    // Every change anywhere comes through here (a flood of OSC commands too): look at the settings
    // only when the view came or went or a web view setting was written.
    if (viewActive_ == webViewActiveSeen_ && !webViewDirty_) return;
    webViewActiveSeen_ = viewActive_;
    webViewDirty_ = false;
    QString status;
    const bool wanted = viewActive_ && webViewEnabled();
    const qint64 port = webViewPort();
    if (!wanted) {
        webViewTried_.reset();
        if (webView_) webView_->close();
    } else if (webViewTried_ == port) {
        return; // tried already: serving, or failed until the port or the setting changes
    } else {
        webViewTried_ = port;
        if (!webView_) {
            const web::ViewLayout layout{output::margin, output::readoutEm, output::readoutGap};
            webView_ = std::make_unique<web::WebViewServer>(
                time_,
                [this](Instant now, WallDate date) {
                    return web::viewCourse(ClockCourse::of(clock_, now, date), appearance());
                },
                [this] {
                    const FaceAppearance a = appearance();
                    return web::WebFaceKey{tarnwick::clockFace(a, 0, 1), tarnwick::panelBackground(a),
                                           outputShowsDigitalReadout()};
                },
                layout);
        }
        if (!isTCPPort(port)) {
            webView_->close();
            status = QStringLiteral("Port %1 is not a TCP port; choose one from 1 to 65535.").arg(port);
        } else if (webView_->listen(quint16(port))) {
            status = QStringLiteral("Serving the clock at http://%1:%2/").arg(reachableHost()).arg(port);
        } else {
            status = failureText(*webView_, port);
        }
    }
    if (status != webViewStatus_) {
        webViewStatus_ = status;
        notify();
    }
}

} // namespace tarnwick
