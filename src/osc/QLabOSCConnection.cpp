#include "osc/QLabOSCConnection.h"

#include "osc/NameLookups.h"
#include "osc/OSCUDP.h"

#include "osc/OSCStreamFraming.h"

#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string.h> // explicit_bzero
#include <utility>

namespace tarnwick {

namespace {

// Overwrites every byte a secret may have occupied, including spare capacity, before emptying it.
void wipe(std::string& secret)
{
    // Growing to the existing capacity never reallocates, so no unwiped old buffer is left behind.
    secret.resize(secret.capacity());
    // Unlike memset, this call is not optimized away when the memory is not read again.
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

void wipe(std::vector<std::uint8_t>& bytes)
{
    bytes.resize(bytes.capacity());
    explicit_bzero(bytes.data(), bytes.size());
    bytes.clear();
}

// The ID becomes one part of the login address, so a slash would split it in two. all_of is true
// for an empty range, hence the separate test for an empty ID.
bool validWorkspace(const std::string& workspace)
{
    return !workspace.empty() && std::all_of(workspace.begin(), workspace.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x21 && byte <= 0x7E && byte != '/';
    });
}

const std::string sentPrefix = "Sent ";

} // namespace

OSCResult<std::unique_ptr<QLabOSCConnection>> QLabOSCConnection::open(std::string_view host, int port,
                                                                      std::string_view workspace,
                                                                      std::string passcode, Status status,
                                                                      std::chrono::milliseconds loginTimeout)
{
    const QString trimmedHost = QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())).trimmed();
    const bool hostHasSpace =
        std::any_of(trimmedHost.cbegin(), trimmedHost.cend(), [](QChar c) { return c.isSpace(); });
    if (trimmedHost.isEmpty() || hostHasSpace || port < 1 || port > 65535) {
        wipe(passcode);
        return OSCError(OSCMessage::Invalid::destination);
    }
    const std::string trimmedWorkspace =
        QString::fromUtf8(workspace.data(), static_cast<qsizetype>(workspace.size())).trimmed().toStdString();
    // An OSC string ends at its first zero byte, so a passcode holding one would arrive cut short.
    if (!validWorkspace(trimmedWorkspace) || passcode.find('\0') != std::string::npos) {
        wipe(passcode);
        return OSCError::workspace();
    }

    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<QLabOSCConnection> connection(new QLabOSCConnection(
        "/workspace/" + trimmedWorkspace + "/connect", std::move(passcode), std::move(status)));
    connection->start(trimmedHost, static_cast<quint16>(port), loginTimeout);
    return connection;
}

// replyAddress_ is built from the member loginAddress_, not the moved-from parameter, and so
// relies on loginAddress_ being declared first. Workspace "A1" gives "/workspace/A1/connect" and
// "/reply/workspace/A1/connect".
QLabOSCConnection::QLabOSCConnection(std::string loginAddress, std::string passcode, Status status)
    : loginAddress_(std::move(loginAddress)), replyAddress_("/reply" + loginAddress_),
      passcode_(std::move(passcode)), status_(std::move(status))
{
}

// close() uses the socket and the timer without a null check, so start() must have run; open()
// calls it right after construction.
QLabOSCConnection::~QLabOSCConnection()
{
    close();
    // A callback of either may be what is destroying this connection right now.
    socket_->deleteLater();
    timeout_->deleteLater();
}

void QLabOSCConnection::start(const QString& host, quint16 port, std::chrono::milliseconds loginTimeout)
{
    socket_ = new QTcpSocket;
    // Bounds what the socket buffers on our behalf, so each read takes at most this much.
    socket_->setReadBufferSize(maxReadSize);
    connect(socket_, &QTcpSocket::connected, this, &QLabOSCConnection::authenticate);
    connect(socket_, &QTcpSocket::readyRead, this, &QLabOSCConnection::readAvailable);
    connect(socket_, &QTcpSocket::bytesWritten, this, &QLabOSCConnection::written);
    connect(socket_, &QTcpSocket::errorOccurred, this, &QLabOSCConnection::socketFailed);

    timeout_ = new QTimer;
    timeout_->setSingleShot(true);
    connect(timeout_, &QTimer::timeout, this, &QLabOSCConnection::loginTimedOut);
    timeout_->start(loginTimeout);

    // Connecting later from the event loop means no status line can arrive before open() returns.
    QMetaObject::invokeMethod(
        this,
        [this, host, port] {
            const QHostAddress literal(host);
            if (!literal.isNull()) return socket_->connectToHost(literal, port);
            // A name is looked up on the lookups' own threads: the lookup connectToHost would make
            // runs on a pool of Qt's that the program waits for as it quits.
            NameLookups::lookUp(host, this, [this, port](const QHostInfo& info) {
                if (closed_) return;
                const QList<QHostAddress> addresses = OSCUDP::deliveryOrder(info.addresses());
                if (info.error() != QHostInfo::NoError || addresses.isEmpty()) {
                    close();
                    report(info.errorString().isEmpty() ? std::string("Host not found")
                                                        : info.errorString().toStdString());
                    return;
                }
                socket_->connectToHost(addresses.front(), port);
            });
        },
        Qt::QueuedConnection);
}

void QLabOSCConnection::close()
{
    if (closed_) return;
    closed_ = true;
    timeout_->stop();
    wipePasscode();
    pending_.clear();
    inFlightAddress_.reset();
    input_.clear();
    // Disconnected before abort(), so that signals raised by the abort do not reach the slots
    // here.
    socket_->disconnect(this);
    socket_->abort();
}

void QLabOSCConnection::wipePasscode()
{
    wipe(passcode_);
}

bool QLabOSCConnection::report(const std::string& text)
{
    QPointer<QLabOSCConnection> self(this);
    // A copy, because the callback may destroy this connection and with it status_.
    const Status status = status_;
    if (status) status(text);
    return !self.isNull();
}

void QLabOSCConnection::authenticate()
{
    if (closed_) return;
    OSCMessage login{loginAddress_, {}};
    if (!passcode_.empty()) login.arguments.emplace_back(passcode_);
    wipePasscode();

    std::vector<std::uint8_t> packet = login.packet();
    std::vector<std::uint8_t> frame = OSCStreamFraming::frame(packet);
    // The socket buffers its own copy, so the packet and the frame can be wiped right away.
    const qint64 written = socket_->write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
    const bool complete = written == qint64(frame.size());
    if (!login.arguments.empty()) wipe(std::get<std::string>(login.arguments.front()));
    wipe(packet);
    wipe(frame);
    // Replies arrive through readyRead, which is connected from the start.
    if (!complete) {
        // Read before close(), because closing a QIODevice resets its error string.
        const std::string error = socket_->errorString().toStdString();
        close();
        report(error);
    }
}

void QLabOSCConnection::readAvailable()
{
    QPointer<QLabOSCConnection> self(this);
    while (!closed_ && socket_->bytesAvailable() > 0) {
        const QByteArray chunk = socket_->read(maxReadSize);
        // An empty read ends the loop, which would otherwise spin while bytes are still counted as
        // available.
        if (chunk.isEmpty()) return;
        consume(chunk);
        // The status callback may have destroyed this object, so this comes before the loop
        // condition reads closed_ again.
        if (!self) return;
    }
}

void QLabOSCConnection::consume(const QByteArray& bytes)
{
    QPointer<QLabOSCConnection> self(this);
    input_.insert(input_.end(), bytes.begin(), bytes.end());

    // Frames are walked by offset and the consumed prefix is erased once, so a chunk of many tiny
    // frames costs linear time.
    std::size_t start = 0;
    for (;;) {
        const auto from = input_.begin() + std::ptrdiff_t(start);
        const auto delimiter = std::find(from, input_.end(), OSCStreamFraming::end);
        if (delimiter == input_.end()) break;
        const std::span<const std::uint8_t> frame(&*from, std::size_t(delimiter - from));
        // With end bytes at indices 0 and 7 of a 10-byte input_, the first frame is empty and
        // start becomes 1; the second is bytes 1 to 6 and start becomes 8. The last two bytes stay
        // for the next chunk.
        start = std::size_t(delimiter - input_.begin()) + 1;
        // After the login nothing QLab sends matters, but frames are still split off so that
        // input_ stays small.
        if (authenticated_ || frame.empty()) continue;
        switch (loginReply(frame)) {
        case Reply::ignored:
            continue;
        case Reply::rejected:
            authenticationRejected_ = true;
            close();
            report("QLab rejected the workspace ID or OSC passcode.");
            // close() has emptied input_, so neither the frame nor the offsets may be used again.
            return;
        case Reply::confirmed:
            // Set before report(), so that a send() from the callback can go out at once.
            authenticated_ = true;
            timeout_->stop();
            if (!report("Connected to QLab.") || closed_) return;
            flush();
            if (!self || closed_) return;
            continue;
        }
    }
    input_.erase(input_.begin(), input_.begin() + std::ptrdiff_t(start));
    // What remains is a frame without its end byte; the limit stops it from growing forever.
    if (input_.size() > maxOSCPacketSize) {
        close();
        report("Invalid QLab OSC reply.");
    }
}

// Anything that is not a JSON object sent to the reply address is ignored, so the login keeps
// waiting. Status "ok" without data confirms, as does "ok" with data "ok:view"; "ok" with data
// "badpass" is rejected, and so is a missing status.
QLabOSCConnection::Reply QLabOSCConnection::loginReply(std::span<const std::uint8_t> frame) const
{
    const auto packet = OSCStreamFraming::packet(frame);
    if (!packet) return Reply::ignored;
    const auto message = OSCMessage::fromPacket(*packet);
    if (!message || message->address != replyAddress_ || message->arguments.empty()) return Reply::ignored;
    const auto* text = std::get_if<std::string>(&message->arguments.front());
    if (!text) return Reply::ignored;
    const nlohmann::json reply = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (reply.is_discarded() || !reply.is_object()) return Reply::ignored;

    const auto status = reply.find("status");
    const bool statusOK =
        status != reply.end() && status->is_string() && status->get_ref<const std::string&>() == "ok";
    // "data" is only judged when it is a text; QLab words it "ok" or "ok:" and the permissions.
    const auto data = reply.find("data");
    bool dataOK = true;
    if (data != reply.end() && data->is_string()) {
        const auto& value = data->get_ref<const std::string&>();
        dataOK = value == "ok" || value.starts_with("ok:");
    }
    return statusOK && dataOK ? Reply::confirmed : Reply::rejected;
}

void QLabOSCConnection::send(const OSCMessage& message, bool reportSuccess)
{
    if (closed_) return;
    // The frame in flight has already left pending_, so it does not count towards the limit. A
    // refused message is dropped and the connection stays open.
    if (message.packetSize() > maxOSCPacketSize || pending_.size() >= maxPending) {
        report("OSC message is too large or the QLab send queue is full.");
        return;
    }
    const std::vector<std::uint8_t> frame = OSCStreamFraming::frame(message.packet());
    pending_.push_back({QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size())),
                        reportSuccess ? std::optional<std::string>(message.address) : std::nullopt});
    flush();
}

void QLabOSCConnection::flush()
{
    // Callers need not check the state: before the login or during a write this returns, and the
    // confirmation or written() calls it again.
    if (!authenticated_ || closed_ || sending_ || pending_.empty()) return;
    sending_ = true;
    Pending next = std::move(pending_.front());
    pending_.pop_front();
    inFlightAddress_ = std::move(next.address);
    if (socket_->write(next.frame) != next.frame.size()) {
        const std::string error = socket_->errorString().toStdString();
        close();
        report(error);
    }
}

// The login frame also triggers this signal, but sending_ is still false then.
void QLabOSCConnection::written()
{
    // One frame is in flight at a time, so an empty write buffer means it has reached the system.
    if (closed_ || !sending_ || socket_->bytesToWrite() > 0) return;
    sending_ = false;
    // Both sending_ and the address are cleared before report(), because the callback may call
    // send() and put the next frame in flight. The flush() below then finds sending_ set and
    // returns.
    if (auto address = std::exchange(inFlightAddress_, std::nullopt)) {
        if (!report(sentPrefix + *address) || closed_) return;
    }
    flush();
}

void QLabOSCConnection::socketFailed()
{
    if (closed_) return;
    QPointer<QLabOSCConnection> self(this);
    // The error and its text are taken first, since reading and closing can change them.
    const bool peerClosed = socket_->error() == QAbstractSocket::RemoteHostClosedError;
    const std::string error = socket_->errorString().toStdString();
    // Whatever arrived before the end of the stream still counts (a refusal, say).
    readAvailable();
    if (!self || closed_) return;
    close();
    report(peerClosed ? "QLab closed the OSC connection." : error);
}

// Also ends a connection attempt that never completed, and one where only ignored replies came.
void QLabOSCConnection::loginTimedOut()
{
    if (closed_) return;
    close();
    report("QLab did not confirm the OSC passcode.");
}

} // namespace tarnwick
