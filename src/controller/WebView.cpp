#include "controller/WebView.h"

#include "clock/ClockCourse.h"
#include "controller/Appearance.h"
#include "controller/ClockController.h"
#include "controller/LocalAddresses.h"
#include "controller/OutputSettings.h"
#include "face/OutputLayout.h"
#include "web/ViewCourse.h"
#include "web/WebViewServer.h"

namespace tarnwick {
namespace {

// The address a phone on the same network would type: the first IPv4 address of an interface that
// is up and not the loopback; "localhost" on a machine with no network.
QString reachableHost()
{
    return localAddresses().value(0, QStringLiteral("localhost"));
}

// The address for a browser's address bar: an IPv6 address in brackets.
QString urlHost(const QHostAddress& address)
{
    return address.protocol() == QAbstractSocket::IPv6Protocol
               ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
               : address.toString();
}

QString failureText(const web::WebViewServer& server, qint64 port, const QHostAddress& address)
{
    switch (server.failure()) {
    case web::WebViewServer::Failure::addressNotAvailable:
        return QStringLiteral("%1 is not an address of this computer; choose another address.")
            .arg(address.toString());
    case web::WebViewServer::Failure::addressInUse:
        return QStringLiteral("Port %1 is in use by another program; choose another port.").arg(port);
    case web::WebViewServer::Failure::accessDenied:
        return QStringLiteral("Port %1 needs administrator rights; choose a port from 1024 up.").arg(port);
    default:
        return QStringLiteral("Could not serve the clock on port %1: %2").arg(port).arg(server.errorString());
    }
}

} // namespace

WebView::WebView(ClockController& hub, Appearance& appearance, OutputSettings& output,
                 PreferencesStore& store, QObject* parent)
    : QObject(parent), hub_(hub), appearance_(appearance), output_(output), prefs_(store)
{
    retry_.setSingleShot(true);
    retry_.setInterval(busyPortRetry);
    connect(&retry_, &QTimer::timeout, this, [this] {
        tried_.reset();
        dirty_ = true;
        reconcile();
    });
    // Every change a view could show may change the clock's course, the face or whether to serve.
    connect(&hub_, &ClockController::changed, this, [this] {
        reconcile();
        if (server_) server_->changed();
    });
}

WebView::~WebView() = default;

bool WebView::enabled() const
{
    return prefs_.get(prefs::webViewEnabled);
}

qint64 WebView::port() const
{
    return prefs_.get(prefs::webViewPort);
}

void WebView::settingsWritten()
{
    tried_.reset();
    dirty_ = true;
    hub_.noteChange();
}

void WebView::setEnabled(bool on)
{
    if (prefs_.change(prefs::webViewEnabled, on)) settingsWritten();
}

void WebView::setPort(qint64 port)
{
    if (prefs_.change(prefs::webViewPort, port)) settingsWritten();
}

WebListen WebView::listen() const
{
    return prefs_.get(prefs::webViewListen);
}

void WebView::setListen(WebListen where)
{
    if (prefs_.change(prefs::webViewListen, where)) settingsWritten();
}

QString WebView::address() const
{
    return prefs_.get(prefs::webViewAddress);
}

void WebView::setAddress(const QString& address)
{
    if (prefs_.change(prefs::webViewAddress, address)) settingsWritten();
}

bool WebView::serving() const
{
    return server_ && server_->isListening();
}

void WebView::reconcile()
{
    // Every change anywhere comes through here (a flood of OSC commands too): look at the settings
    // only when the view came or went or a web view setting was written.
    const bool active = hub_.isViewActive();
    if (active == activeSeen_ && !dirty_) return;
    activeSeen_ = active;
    dirty_ = false;
    QString status;
    const bool wanted = active && enabled();
    const qint64 port = this->port();
    retry_.stop();
    if (!wanted) {
        tried_.reset();
        if (server_) server_->close();
    } else if (tried_ == port) {
        return; // tried already: serving, or failed until the port or the setting changes
    } else {
        tried_ = port;
        if (!server_) {
            const web::ViewLayout layout{output::margin, output::readoutEm, output::readoutGap};
            server_ = std::make_unique<web::WebViewServer>(
                hub_.timeSource(),
                [this](Instant now, WallDate date) {
                    return web::viewCourse(ClockCourse::of(hub_.clock(), now, date),
                                           appearance_.appearance());
                },
                [this] {
                    const FaceAppearance a = appearance_.appearance();
                    return web::WebFaceKey{tarnwick::clockFace(a, 0, 1), tarnwick::panelBackground(a),
                                           output_.showsDigitalReadout(), output_.showsStateBadges()};
                },
                layout);
        }
        const WebListen where = listen();
        const QHostAddress one(address().trimmed());
        if (!portRange.contains(port)) {
            server_->close();
            status = QStringLiteral("Port %1 is not a TCP port; choose one from 1 to 65535.").arg(port);
        } else if (where == WebListen::oneAddress && one.isNull()) {
            server_->close();
            status = address().trimmed().isEmpty()
                         ? QStringLiteral("Type the address of this computer to serve the clock on.")
                         : QStringLiteral("%1 is not an IP address; type one such as 192.168.1.20.")
                               .arg(address().trimmed());
        } else {
            const QHostAddress on = where == WebListen::everyNetwork   ? QHostAddress(QHostAddress::Any)
                                    : where == WebListen::thisComputer ? QHostAddress(QHostAddress::LocalHost)
                                                                       : one;
            if (server_->listen(on, quint16(port))) {
                const QString host = where == WebListen::everyNetwork   ? reachableHost()
                                     : where == WebListen::thisComputer ? QStringLiteral("localhost")
                                                                        : urlHost(one);
                status = QStringLiteral("Serving the clock at http://%1:%2/").arg(host).arg(port);
            } else {
                status = failureText(*server_, port, on);
                // Another program may let the port go (a previous copy of this one quitting):
                // the page comes up once it is free.
                if (server_->failure() == web::WebViewServer::Failure::addressInUse) retry_.start();
            }
        }
    }
    if (status != status_) {
        status_ = status;
        hub_.noteChange();
        emit statusChanged(status_);
    }
}

} // namespace tarnwick
