#pragma once
// One long-lived TCP connection to a QLab workspace: SLIP-framed OSC, a workspace login with an
// optional passcode, and then the queued messages delivered one at a time, in order. Every outcome
// is a line of status text. Everything runs on the thread that created it (the main thread).
#include "osc/OSCError.h"
#include "osc/OSCMessage.h"

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QTcpSocket;
class QTimer;

namespace tarnwick {

class QLabOSCConnection : public QObject {
    Q_OBJECT
public:
    using Status = std::function<void(const std::string&)>;

    static constexpr std::chrono::milliseconds defaultLoginTimeout{4000};
    static constexpr std::size_t maxPending = 256;
    static constexpr qint64 maxReadSize = 16'384;

    // Trims the host and the workspace ID (not the passcode). Fails with Invalid::destination for
    // an empty host, white space inside it or a port outside 1-65535, and with
    // OSCError::workspace() for an empty workspace ID, one holding "/" or a byte outside 0x21-0x7E,
    // or a passcode holding a zero byte. Otherwise the connection is already starting. The
    // passcode is wiped from memory once the login message is built and never reported.
    static OSCResult<std::unique_ptr<QLabOSCConnection>>
    open(std::string_view host, int port, std::string_view workspace, std::string passcode, Status status,
         std::chrono::milliseconds loginTimeout = defaultLoginTimeout);

    ~QLabOSCConnection() override;

    // Queues the message; it goes out once QLab has confirmed the login. Reports "Sent <address>"
    // after it has been written when `reportSuccess`. Does nothing once closed.
    void send(const OSCMessage& message, bool reportSuccess);

    // For good; idempotent; reports nothing. Queued messages are dropped.
    void close();

    bool isClosed() const { return closed_; }
    bool isAuthenticated() const { return authenticated_; }
    bool authenticationRejected() const { return authenticationRejected_; }
    std::size_t pendingCount() const { return pending_.size(); }
    const std::string& loginAddress() const { return loginAddress_; }

private:
    struct Pending {
        QByteArray frame;
        std::optional<std::string> address;
    };

    QLabOSCConnection(std::string loginAddress, std::string passcode, Status status);
    void start(const QString& host, quint16 port, std::chrono::milliseconds loginTimeout);

    void authenticate();
    void readAvailable();
    void consume(const QByteArray& bytes);
    enum class Reply { ignored, confirmed, rejected };
    Reply loginReply(std::span<const std::uint8_t> frame) const;
    void flush();
    void written();
    void socketFailed();
    void loginTimedOut();
    // Reports one line; false when the status callback destroyed this connection.
    bool report(const std::string& text);
    void wipePasscode();

    std::string loginAddress_;
    std::string replyAddress_;
    std::string passcode_;
    Status status_;
    std::deque<Pending> pending_;
    std::optional<std::string> inFlightAddress_;
    std::vector<std::uint8_t> input_;
    // Not children: a callback may destroy this connection while one of them is emitting, so they
    // are handed to the event loop for deletion instead.
    QTcpSocket* socket_ = nullptr;
    QTimer* timeout_ = nullptr;
    bool authenticated_ = false;
    bool sending_ = false;
    bool closed_ = false;
    bool authenticationRejected_ = false;
};

} // namespace tarnwick
