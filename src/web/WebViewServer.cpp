#include "web/WebViewServer.h"

#include "clock/TimeSource.h"
#include "web/WebMessages.h"
#include "web/WebRoute.h"
#include "web/WebShapes.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <span>

// The page is compiled into the static library; naming its initialiser keeps the linker from
// dropping it.
static void initWebResources()
{
    Q_INIT_RESOURCE(web);
}

namespace tarnwick::web {
namespace {

// Readings within half a millisecond of what a page already follows need no new push.
constexpr double courseTolerance = 0.0005;
// How often the clock is looked at while viewers follow it: a live clock's wall time can be set
// or slewed without anything else telling us.
constexpr int watchIntervalMs = 250;
// Several style changes in a row (a slider being dragged) reach the pages at most this often.
constexpr int facePushIntervalMs = 250;
// A refused or answered connection is closed once its answer has left, or after this.
constexpr int answerGraceMs = 5'000;
// Where the page takes the clock as it stands when it is served.
constexpr std::string_view initialMark = "<!--initial-->";
// The close code for "try again later" (RFC 6455's registry), which Qt does not name.
constexpr auto closeTryAgainLater = QWebSocketProtocol::CloseCode(1013);

QString qText(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

WebViewServer::WebViewServer(const TimeSource& time, CourseSource course, FaceSource face, ViewLayout layout,
                             QObject* parent)
    : QObject(parent), time_(time), courseSource_(std::move(course)), faceSource_(std::move(face)),
      layout_(layout), epoch_(time.now())
{
    initWebResources();
    QFile file(QStringLiteral(":/web/clock.html"));
    if (file.open(QIODevice::ReadOnly)) page_ = file.readAll();
    facePush_.setSingleShot(true);
    connect(&facePush_, &QTimer::timeout, this, &WebViewServer::pushFace);
    watch_.setInterval(watchIntervalMs);
    connect(&watch_, &QTimer::timeout, this, &WebViewServer::lookAtClock);
    connect(&pings_, &QTimer::timeout, this, &WebViewServer::pingViewers);
}

WebViewServer::~WebViewServer()
{
    close();
}

bool WebViewServer::listen(quint16 port)
{
    return listen(QHostAddress::Any, port);
}

bool WebViewServer::listen(const QHostAddress& address, quint16 port)
{
    close();
    tcp_ = new QTcpServer(this);
    // Connections are taken from the queue as they arrive; the kernel's backlog holds the rest.
    tcp_->setMaxPendingConnections(limits_.maxPendingRequests);
    if (!tcp_->listen(address, port)) {
        const auto code = tcp_->serverError();
        failure_ = code == QAbstractSocket::AddressInUseError                ? Failure::addressInUse
                   : code == QAbstractSocket::SocketAccessError              ? Failure::accessDenied
                   : code == QAbstractSocket::SocketAddressNotAvailableError ? Failure::addressNotAvailable
                                                                             : Failure::other;
        error_ = tcp_->errorString();
        delete tcp_;
        tcp_ = nullptr;
        return false;
    }
    failure_ = Failure::none;
    error_.clear();
    connect(tcp_, &QTcpServer::newConnection, this, &WebViewServer::accept);
    sockets_ = new QWebSocketServer(QStringLiteral("Tarnwick"), QWebSocketServer::NonSecureMode, this);
    sockets_->setHandshakeTimeout(limits_.headTimeout);
    connect(sockets_, &QWebSocketServer::newConnection, this, &WebViewServer::viewerArrived);
    pings_.setInterval(int(limits_.pingInterval.count()));
    // The face is made now, while nobody waits: the first page to connect gets it at once.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) followFace(FacePush::now);
    return true;
}

void WebViewServer::close()
{
    watch_.stop();
    pings_.stop();
    facePush_.stop();
    const bool hadViewers = !viewers_.empty();
    for (auto& [socket, viewer] : viewers_) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    viewers_.clear();
    for (auto& [socket, pending] : pending_) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    pending_.clear();
    upgrading_.clear();
    // The WebSocket server owns the connections still in their handshake and closes them with it.
    delete sockets_;
    sockets_ = nullptr;
    delete tcp_;
    tcp_ = nullptr;
    sentCourse_.reset();
    faceKey_.reset();
    if (hadViewers) emit viewersChanged(0);
}

bool WebViewServer::isListening() const
{
    return tcp_ && tcp_->isListening();
}

quint16 WebViewServer::port() const
{
    return tcp_ ? tcp_->serverPort() : 0;
}

// --- HTTP ------------------------------------------------------------------------------------------

void WebViewServer::accept()
{
    while (tcp_ && tcp_->hasPendingConnections()) {
        QTcpSocket* socket = tcp_->nextPendingConnection();
        makeRoomFor();
        // The socket keeps no more than a head may be; a client that sends more waits, and its
        // head is refused as too large.
        socket->setReadBufferSize(qint64(limits_.http.maxHeadBytes));
        auto pending = std::make_unique<Pending>();
        pending->socket = socket;
        pending->order = arrivals_++;
        pending->deadline.setSingleShot(true);
        pending->deadline.setInterval(limits_.headTimeout);
        connect(&pending->deadline, &QTimer::timeout, this, [this, socket] { timedOut(socket); });
        pending->deadline.start();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readHead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); });
        pending_.emplace(socket, std::move(pending));
        if (socket->bytesAvailable() > 0) readHead(socket);
    }
}

void WebViewServer::makeRoomFor()
{
    if (int(pending_.size()) < limits_.maxPendingRequests) return;
    // Refusing the newcomer would let a few idle connections keep every page out. The address
    // that holds the most unfinished requests gives up its oldest: a client that opens many
    // connections and sends nothing loses its own before anyone else's.
    QHash<QHostAddress, int> held;
    for (const auto& [socket, pending] : pending_)
        ++held[socket->peerAddress()];
    QHostAddress most;
    int mostHeld = 0;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        if (it.value() > mostHeld) {
            most = it.key();
            mostHeld = it.value();
        }
    const Pending* oldest = nullptr;
    for (const auto& [socket, pending] : pending_)
        if (socket->peerAddress() == most && (!oldest || pending->order < oldest->order))
            oldest = pending.get();
    QTcpSocket* let = oldest->socket;
    pending_.erase(let);
    let->disconnect(this);
    let->abort();
    let->deleteLater();
}

void WebViewServer::readHead(QTcpSocket* socket)
{
    if (!pending_.count(socket)) return;
    // Peeked, not read: an upgrade leaves the whole handshake for the WebSocket server.
    const QByteArray head = socket->peek(qint64(limits_.http.maxHeadBytes));
    const auto decoded =
        decodeHttpRequest(std::string_view(head.constData(), std::size_t(head.size())), limits_.http);
    if (std::holds_alternative<HttpIncomplete>(decoded)) return;
    if (const auto* refusal = std::get_if<HttpRefusal>(&decoded)) {
        answer(socket, errorResponse(refusal->status, refusal->reason, refusal->detail));
        return;
    }
    const HttpRequest& request = std::get<HttpDecoded>(decoded).request;
    const WebRoute route = routeRequest(request, takenPlaces() >= limits_.maxViewers);
    switch (route) {
    case WebRoute::page:
        if (page_.isEmpty()) {
            answer(socket,
                   errorResponse(500, "Internal Server Error", "The clock page is missing from this build."));
            return;
        }
        answer(socket, httpResponse(200, "OK", "text/html; charset=utf-8", pageWithClock()));
        return;
    case WebRoute::socket:
        upgrade(socket);
        return;
    case WebRoute::full:
        answer(socket, fullResponse(limits_.maxViewers), request.method == "HEAD");
        return;
    default:
        answer(socket, responseFor(route), request.method == "HEAD");
        return;
    }
}

std::string WebViewServer::pageWithClock()
{
    // The face and where the clock stands go into the page itself, so that it draws the clock as
    // soon as it has loaded; its socket then refines and follows. The page up to the clock's
    // state is made once per face; a request adds only the state.
    followFace(FacePush::now);
    const Instant now = time_.now();
    const std::string state = stateMessage(courseSource_(now, time_.wallNow()), epoch_, now);
    std::string page;
    page.reserve(pageHead_.size() + state.size() + pageTail_.size() + 64);
    page += pageHead_;
    appendInitialState(page, state, epoch_, now);
    page += pageTail_;
    return page;
}

void WebViewServer::makePage()
{
    const std::string_view whole(page_.constData(), std::size_t(page_.size()));
    const std::size_t at = whole.find(initialMark);
    if (at == std::string_view::npos) {
        pageHead_.assign(whole);
        pageTail_.clear();
        return;
    }
    pageHead_.assign(whole.substr(0, at));
    pageHead_ += "<script id=\"initial\" type=\"application/json\">";
    pageHead_ += initialFace(faceMessage_);
    pageTail_ = "</script>";
    pageTail_ += whole.substr(at + initialMark.size());
}

void WebViewServer::answer(QTcpSocket* socket, const std::string& response, bool headOnly)
{
    pending_.erase(socket);
    socket->disconnect(this);
    // Whatever else the client sent is not read; taking it out of the buffer keeps the close
    // from turning into a reset that could lose the answer.
    socket->readAll();
    // The answer to HEAD is the head of the answer to GET, with no body.
    const std::size_t length =
        headOnly ? std::min(response.size(), response.find("\r\n\r\n") + 4) : response.size();
    socket->write(response.data(), qint64(length));
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    // A client that has already gone says nothing more.
    if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
    // A client that never reads its answer does not keep the connection.
    QTimer::singleShot(answerGraceMs, socket, [socket] { socket->abort(); });
}

void WebViewServer::timedOut(QTcpSocket* socket)
{
    answer(socket, errorResponse(408, "Request Timeout", "The request did not arrive in time."));
}

void WebViewServer::forget(QTcpSocket* socket)
{
    if (pending_.erase(socket)) socket->deleteLater();
}

void WebViewServer::upgrade(QTcpSocket* socket)
{
    // The head's deadline holds until the handshake is done. Qt's server takes a head only once it
    // ends in CR LF CR LF and sets no deadline of its own on a connection handed to it, so a head
    // that ends otherwise would hold a viewer's place for as long as its client stays.
    const auto found = pending_.find(socket);
    const int left = found != pending_.end() ? found->second->deadline.remainingTime() : 0;
    pending_.erase(socket);
    socket->disconnect(this);
    upgrading_.push_back(socket);
    // Connected before the WebSocket's own reading, so that every frame's head is seen before Qt
    // takes it from the buffer.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { scanFrames(socket); });
    QTimer::singleShot(std::max(left, 0), socket, [this, socket] {
        const auto still = std::find(upgrading_.begin(), upgrading_.end(), socket);
        if (still == upgrading_.end() || socket->state() != QAbstractSocket::ConnectedState) return;
        upgrading_.erase(still);
        socket->disconnect(sockets_); // the WebSocket server reads it no more
        timedOut(socket);
    });
    sockets_->handleConnection(socket);
}

int WebViewServer::takenPlaces()
{
    // A handshake that failed or timed out leaves its socket to be deleted by the WebSocket server.
    upgrading_.erase(std::remove_if(upgrading_.begin(), upgrading_.end(),
                                    [](const QPointer<QTcpSocket>& s) {
                                        return s.isNull() || s->state() != QAbstractSocket::ConnectedState;
                                    }),
                     upgrading_.end());
    return int(viewers_.size() + upgrading_.size());
}

// --- Viewers -----------------------------------------------------------------------------------------

void WebViewServer::viewerArrived()
{
    while (sockets_ && sockets_->hasPendingConnections()) {
        QWebSocket* socket = sockets_->nextPendingConnection();
        // The handshake is done: this connection is a viewer now, no longer an upgrade.
        const auto same =
            std::find_if(upgrading_.begin(), upgrading_.end(), [socket](const QPointer<QTcpSocket>& s) {
                return s && s->peerPort() == socket->peerPort() && s->peerAddress() == socket->peerAddress();
            });
        QTcpSocket* connection = nullptr;
        if (same != upgrading_.end()) {
            connection = *same;
            upgrading_.erase(same);
        }
        if (int(viewers_.size()) >= limits_.maxViewers) {
            socket->close(closeTryAgainLater,
                          QStringLiteral("This clock already has as many viewers as it serves."));
            socket->deleteLater();
            continue;
        }
        socket->setMaxAllowedIncomingFrameSize(maxViewerMessageBytes);
        socket->setMaxAllowedIncomingMessageSize(maxViewerMessageBytes);
        auto viewer = std::make_unique<Viewer>();
        viewer->socket = socket;
        viewer->connection = connection;
        viewer->heard.start();
        viewer->window.start();
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString& text) { viewerMessage(socket, text); });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [socket](const QByteArray&) {
            socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, QStringLiteral("Text only."));
        });
        connect(socket, &QWebSocket::pong, this, [this, socket] {
            if (auto found = viewers_.find(socket); found != viewers_.end()) found->second->heard.restart();
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { dropViewer(socket); });
        // After the WebSocket's own reading: what it left in the buffer has been scanned, and
        // what it wrote in answer (pongs) is counted.
        if (connection)
            connect(connection, &QTcpSocket::readyRead, this, [this, connection] { framesRead(connection); });
        const bool first = viewers_.empty();
        viewers_.emplace(socket, std::move(viewer));
        if (first) {
            watch_.start();
            pings_.start();
        }
        emit viewersChanged(viewerCount());
        // Frames that came with the handshake are in the buffer already.
        if (connection) {
            scanFrames(connection);
            if (!viewers_.count(socket)) continue;
        }

        // The face first, then where the clock stands: the page draws as soon as it has both. A
        // face made afresh reaches the new viewer with everyone else.
        if (!followFace(FacePush::now) && !sendTo(socket, faceText_)) continue;
        if (!sentCourse_) {
            lookAtClock();
        } else {
            sendTo(socket, stateText_);
        }
    }
}

WebViewServer::Viewer* WebViewServer::viewerOn(QTcpSocket* connection)
{
    for (auto& [socket, viewer] : viewers_)
        if (viewer->connection == connection) return viewer.get();
    return nullptr;
}

void WebViewServer::scanFrames(QTcpSocket* connection)
{
    Viewer* viewer = viewerOn(connection);
    if (!viewer) return; // still in its handshake
    if (viewer->closing) {
        // Closed for what it sent: nothing more of it reaches the WebSocket, and nothing more is
        // answered. The WebSocket ends the connection when its close handshake runs out.
        connection->skip(connection->bytesAvailable());
        return;
    }
    const qint64 have = connection->bytesAvailable();
    if (have <= viewer->scanned) return;
    const QByteArray bytes = connection->peek(have);
    const auto fresh =
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()))
            .subspan(std::size_t(std::min<qint64>(viewer->scanned, bytes.size())));
    viewer->scanned = bytes.size();
    const ClientFrameScan scan = viewer->frames.feed(fresh);
    if (viewer->window.elapsed() >= 1000) {
        viewer->window.restart();
        viewer->framesInWindow = 0;
    }
    viewer->framesInWindow += scan.frames;
    if (scan.fault == ClientFrameFault::unmasked) {
        refuseViewer(*viewer, QWebSocketProtocol::CloseCodeProtocolError,
                     QStringLiteral("A page's frames must be masked."));
    } else if (scan.fault) {
        refuseViewer(*viewer, QWebSocketProtocol::CloseCodeProtocolError,
                     QStringLiteral("A malformed frame."));
    } else if (viewer->framesInWindow > limits_.maxFramesPerSecond) {
        refuseViewer(*viewer, QWebSocketProtocol::CloseCodePolicyViolated,
                     QStringLiteral("Too many messages."));
    }
}

void WebViewServer::framesRead(QTcpSocket* connection)
{
    Viewer* viewer = viewerOn(connection);
    if (!viewer) return;
    viewer->scanned = connection->bytesAvailable();
    withinUnsent(viewer->socket);
}

void WebViewServer::refuseViewer(Viewer& viewer, QWebSocketProtocol::CloseCode code, const QString& reason)
{
    viewer.closing = true;
    QTcpSocket* connection = viewer.connection;
    // Closing may end the connection at once, and the viewer with it.
    viewer.socket->close(code, reason);
    if (connection && viewerOn(connection)) connection->skip(connection->bytesAvailable());
}

bool WebViewServer::sendTo(QWebSocket* socket, const QString& message)
{
    socket->sendTextMessage(message);
    return withinUnsent(socket);
}

bool WebViewServer::withinUnsent(QWebSocket* socket)
{
    if (socket->bytesToWrite() <= limits_.maxUnsentBytes) return true;
    // Not reading what it is sent: the connection ends at once, with what waits for it.
    socket->abort();
    dropViewer(socket);
    return false;
}

void WebViewServer::viewerMessage(QWebSocket* socket, const QString& text)
{
    const auto found = viewers_.find(socket);
    if (found == viewers_.end()) return;
    Viewer& viewer = *found->second;
    if (viewer.closing) return;
    viewer.heard.restart();
    const QByteArray utf8 = text.toUtf8();
    const auto message = decodeViewerMessage(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    // Anything but a time exchange is ignored: nothing a page says changes anything here.
    if (const auto* sync = std::get_if<SyncRequest>(&message))
        sendTo(socket, qText(syncReply(sync->client, epoch_, time_.now())));
}

void WebViewServer::dropViewer(QWebSocket* socket)
{
    const auto found = viewers_.find(socket);
    if (found == viewers_.end()) return;
    if (QTcpSocket* connection = found->second->connection) connection->disconnect(this);
    viewers_.erase(found);
    socket->disconnect(this);
    socket->deleteLater();
    if (viewers_.empty()) {
        watch_.stop();
        pings_.stop();
        facePush_.stop();
        // Nobody follows the clock now; the next viewer gets its course afresh (and the face, if
        // its style changed meanwhile).
        sentCourse_.reset();
    }
    emit viewersChanged(viewerCount());
}

void WebViewServer::pingViewers()
{
    std::vector<QWebSocket*> silent;
    for (auto& [socket, viewer] : viewers_) {
        if (viewer->heard.elapsed() > limits_.idleTimeout.count())
            silent.push_back(socket);
        else
            socket->ping();
    }
    // A phone that left the network without closing holds a place until this.
    for (QWebSocket* socket : silent) {
        socket->abort();
        dropViewer(socket);
    }
}

// --- Pushing the clock and the face ------------------------------------------------------------------

void WebViewServer::changed()
{
    if (viewers_.empty() || lookPending_) return;
    lookPending_ = true;
    QTimer::singleShot(0, this, [this] {
        lookPending_ = false;
        if (viewers_.empty()) return;
        followFace(FacePush::paced);
        lookAtClock();
    });
}

void WebViewServer::lookAtClock()
{
    if (viewers_.empty()) return;
    const Instant now = time_.now();
    const ViewCourse course = courseSource_(now, time_.wallNow());
    if (sentCourse_ && sameCourse(*sentCourse_, course, now, courseTolerance)) return;
    sentCourse_ = course;
    stateText_ = qText(stateMessage(course, epoch_, now));
    sendAll(stateText_);
}

bool WebViewServer::followFace(FacePush push)
{
    const WebFaceKey key = faceSource_();
    if (faceKey_ && *faceKey_ == key) return false;
    faceKey_ = key;
    const qint64 since = lastFacePush_.isValid() ? lastFacePush_.elapsed() : facePushIntervalMs;
    if (push == FacePush::now || since >= facePushIntervalMs)
        pushFace();
    else if (!facePush_.isActive())
        facePush_.start(int(facePushIntervalMs - since));
    return true;
}

void WebViewServer::pushFace()
{
    if (!faceKey_) return;
    if (!shapes_) shapes_ = std::make_unique<WebShapes>();
    const WebFaceInput input{faceKey_->face,   faceKey_->panel, faceKey_->readout,
                             faceKey_->badges, layout_,         shapes_->glyphs()};
    faceMessage_ = faceMessage(input, shapes_->shapes());
    faceText_ = qText(faceMessage_);
    makePage();
    lastFacePush_.restart();
    facePush_.stop();
    sendAll(faceText_);
}

void WebViewServer::sendAll(const QString& message)
{
    std::vector<QWebSocket*> behind;
    for (auto& [socket, viewer] : viewers_) {
        socket->sendTextMessage(message);
        if (socket->bytesToWrite() > limits_.maxUnsentBytes) behind.push_back(socket);
    }
    for (QWebSocket* socket : behind)
        withinUnsent(socket);
}

} // namespace tarnwick::web
