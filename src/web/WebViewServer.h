#pragma once
// The web view's server: the clock page over HTTP and its WebSocket, read-only, on one TCP port.
//
// The HTTP edge is our own, on QTcpServer: every bound a server on a show network needs (the size
// of a request's head, its number of headers, a deadline for the head to arrive, the number of
// viewers) is enforced here before anything else looks at a request, and the head is decoded by
// the pure decoder of HttpRequest.h. An upgrade to the WebSocket is handed, unread, to Qt's
// QWebSocketServer, which does the handshake and the framing.
//
// The server pushes the clock's course to every viewer when it changes (not frames: the page
// animates by itself), the face when its style changes, and answers each page's time exchanges.
#include "clock/Instant.h"
#include "web/ClientFrameScanner.h"
#include "web/HttpRequest.h"
#include "web/ViewCourse.h"
#include "web/WebFace.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWebSocketProtocol>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QHostAddress;
class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace tarnwick {
class TimeSource;
}

namespace tarnwick::web {

class WebShapes;

struct WebViewLimits {
    HttpLimits http;
    int maxViewers = 100;
    // Connections whose request is still arriving. A newcomer past this takes the place of the
    // oldest such connection of the address that holds the most, so idle connections can delay a
    // page but never lock it out.
    int maxPendingRequests = 128;
    // A request's head must arrive, and an upgrade's handshake be done, within this (a slow or
    // silent client holds nothing longer).
    std::chrono::milliseconds headTimeout{10'000};
    // A viewer is pinged this often, and dropped when nothing (pong or message) came for `idleTimeout`.
    std::chrono::milliseconds pingInterval{15'000};
    std::chrono::milliseconds idleTimeout{45'000};
    // A page sends a few time exchanges a minute and a pong for each ping; a client that sends
    // many more frames of any kind (pings too) is not a viewer.
    int maxFramesPerSecond = 20;
    // What may wait to be sent to one viewer: a face and a few states. A client that does not read
    // what it is sent (or what its own pings are answered with) is dropped past this.
    qint64 maxUnsentBytes = 512 * 1024;
};

// What the page's face is made from; equal inputs give the same face.
struct WebFaceKey {
    ClockFace face;
    std::optional<FaceColor> panel;
    bool readout = false;
    bool badges = false; // the output window's state badges setting
    friend bool operator==(const WebFaceKey&, const WebFaceKey&) = default;
};

class WebViewServer : public QObject {
    Q_OBJECT

public:
    using CourseSource = std::function<ViewCourse(Instant now, WallDate date)>;
    using FaceSource = std::function<WebFaceKey()>;

    // The view's layout constants (the output window's), given by whoever owns them.
    WebViewServer(const TimeSource& time, CourseSource course, FaceSource face, ViewLayout layout,
                  QObject* parent = nullptr);
    ~WebViewServer() override;

    void setLimits(const WebViewLimits& limits) { limits_ = limits; }
    const WebViewLimits& limits() const { return limits_; }

    // Listens on `address` (QHostAddress::Any: every address, IPv4 and IPv6) on `port`; false
    // with errorString() on failure.
    bool listen(const QHostAddress& address, quint16 port);
    bool listen(quint16 port);
    // Closes the port and every connection.
    void close();
    bool isListening() const;
    quint16 port() const;
    QString errorString() const { return error_; }
    enum class Failure { none, addressInUse, accessDenied, addressNotAvailable, other };
    Failure failure() const { return failure_; }

    int viewerCount() const { return int(viewers_.size()); }
    int pendingRequestCount() const { return int(pending_.size()); }

    // Something changed that may change the clock's course or the face: looked at on the next
    // pass of the event loop, so a burst of changes costs one look.
    void changed();

signals:
    void viewersChanged(int count);

private:
    struct Pending {
        QTcpSocket* socket = nullptr;
        QTimer deadline;
        std::uint64_t order = 0; // when it arrived, among the pending
    };
    struct Viewer {
        QWebSocket* socket = nullptr;
        QTcpSocket* connection = nullptr; // the socket under it, whose bytes are scanned
        ClientFrameScanner frames;
        qint64 scanned = 0;   // bytes at the front of the connection's buffer already scanned
        bool closing = false; // closed for what it sent: nothing more of it is read
        QElapsedTimer heard;  // since the last message or pong
        QElapsedTimer window; // the current second for the frame count
        int framesInWindow = 0;
    };

    void accept();
    void makeRoomFor();
    void readHead(QTcpSocket* socket);
    std::string pageWithClock();
    void makePage();
    // `headOnly`: the request was HEAD, answered without the body.
    void answer(QTcpSocket* socket, const std::string& response, bool headOnly = false);
    void timedOut(QTcpSocket* socket);
    void forget(QTcpSocket* socket);
    void upgrade(QTcpSocket* socket);
    void viewerArrived();
    Viewer* viewerOn(QTcpSocket* connection);
    void scanFrames(QTcpSocket* connection);
    void framesRead(QTcpSocket* connection);
    void refuseViewer(Viewer& viewer, QWebSocketProtocol::CloseCode code, const QString& reason);
    // Sends to one viewer; false when the viewer was dropped for what waits to be sent to it.
    bool sendTo(QWebSocket* socket, const QString& message);
    bool withinUnsent(QWebSocket* socket);
    void viewerMessage(QWebSocket* socket, const QString& text);
    void dropViewer(QWebSocket* socket);
    int takenPlaces();
    void lookAtClock();
    // Asks for the face's key and, when it differs from that of the face last made, makes the face
    // again and pushes it to every viewer: at once, or paced (a burst of style changes reaches the
    // pages at most once per facePushIntervalMs, ending with the last). True when the key changed.
    enum class FacePush { now, paced };
    bool followFace(FacePush push);
    void pushFace();
    void pingViewers();
    void sendAll(const QString& message);

    const TimeSource& time_;
    CourseSource courseSource_;
    FaceSource faceSource_;
    ViewLayout layout_;
    WebViewLimits limits_;
    Instant epoch_;
    std::unique_ptr<WebShapes> shapes_;
    QByteArray page_;
    std::string pageHead_; // the page with the face, up to where the clock's state goes
    std::string pageTail_;

    QTcpServer* tcp_ = nullptr;
    QWebSocketServer* sockets_ = nullptr;
    QString error_;
    Failure failure_ = Failure::none;
    std::map<QTcpSocket*, std::unique_ptr<Pending>> pending_;
    std::uint64_t arrivals_ = 0;
    // Connections handed to the WebSocket server whose handshake has not yet finished.
    std::vector<QPointer<QTcpSocket>> upgrading_;
    std::map<QWebSocket*, std::unique_ptr<Viewer>> viewers_;

    bool lookPending_ = false;
    std::optional<ViewCourse> sentCourse_;
    QString stateText_;
    std::optional<WebFaceKey> faceKey_;
    std::string faceMessage_; // the face as made, for the page to embed
    QString faceText_;        // the same, as the socket sends it
    QElapsedTimer lastFacePush_;
    QTimer facePush_; // a face change soon after another waits for this
    QTimer watch_;    // looks at the clock a few times a second while viewers are connected
    QTimer pings_;
};

} // namespace tarnwick::web
