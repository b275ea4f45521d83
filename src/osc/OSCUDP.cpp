#include "osc/OSCUDP.h"

#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace tarnwick {

// The socket, its watcher and the one receive buffer. The watcher's handler holds this weakly and
// keeps it alive for the length of a batch, so `receive` may drop the Listener mid-batch.
struct OSCUDP::Listener::Source {
    int fd = -1;
    Receive receive;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(maxOSCPacketSize);
    QSocketNotifier* notifier = nullptr;

    ~Source() { close(); }

    void close()
    {
        if (notifier) {
            // The notifier may be the one emitting right now: let the event loop delete it.
            notifier->setEnabled(false);
            QObject::disconnect(notifier, nullptr, nullptr, nullptr);
            notifier->deleteLater();
            notifier = nullptr;
        }
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    void readBatch()
    {
        for (int reads = 0; reads < maxReadsPerEvent && fd >= 0; ++reads) {
            const ssize_t received = ::recv(fd, buffer.data(), buffer.size(), 0);
            // Nothing left (EAGAIN) or any error ends the batch; the watcher fires again while
            // datagrams remain.
            if (received < 0) return;
            receive(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(received)));
        }
    }
};

OSCUDP::Listener::Listener(std::shared_ptr<Source> source) : source_(std::move(source)) {}
OSCUDP::Listener::Listener(Listener&&) noexcept = default;

OSCUDP::Listener& OSCUDP::Listener::operator=(Listener&& other) noexcept
{
    if (this != &other) {
        cancel();
        source_ = std::move(other.source_);
    }
    return *this;
}

OSCUDP::Listener::~Listener()
{
    cancel();
}

void OSCUDP::Listener::cancel()
{
    if (source_) {
        source_->close();
        source_.reset();
    }
}

bool OSCUDP::Listener::isActive() const
{
    return source_ && source_->fd >= 0;
}

OSCResult<OSCUDP::Listener> OSCUDP::listen(int port, Receive receive)
{
    if (port < 1 || port > 65535) return OSCError(OSCMessage::Invalid::port);

    // Close-on-exec so that a program we start (a browser, a helper) never inherits the port.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return OSCError::system(errno);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // No SO_REUSEADDR: a port another program holds must be reported, not shared.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // Room for bursts while the main thread is busy drawing or writing. Best effort: the kernel
    // caps it at its ceiling, and a smaller buffer only means an earlier drop.
    if (bound) {
        const int size = listenReceiveBuffer;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    const int flags = bound ? ::fcntl(fd, F_GETFL) : -1;
    if (!bound || flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        const int error = errno;
        ::close(fd);
        return OSCError::system(error);
    }

    auto source = std::make_shared<Listener::Source>();
    source->fd = fd;
    source->receive = std::move(receive);
    source->notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(source->notifier, &QSocketNotifier::activated,
                     [weak = std::weak_ptr<Listener::Source>(source)] {
                         if (auto alive = weak.lock()) alive->readBatch();
                     });
    return Listener(std::move(source));
}

QList<QHostAddress> OSCUDP::deliveryOrder(const QList<QHostAddress>& resolved)
{
    QList<QHostAddress> ordered;
    ordered.reserve(resolved.size());
    for (const QHostAddress& address : resolved)
        if (address.protocol() == QAbstractSocket::IPv4Protocol) ordered.append(address);
    for (const QHostAddress& address : resolved)
        if (address.protocol() != QAbstractSocket::IPv4Protocol) ordered.append(address);
    return ordered;
}

} // namespace tarnwick
