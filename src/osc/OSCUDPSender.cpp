// The UDP sender: kept sockets, kept name lookups, and sends that wait only when they must.
#include "osc/OSCUDP.h"

#include "osc/NameLookups.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarnwick {
namespace {

using Clock = std::chrono::steady_clock;

// One address of a destination, its port left out (the port comes with each send).
struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
};

using Addresses = std::vector<Address>;

std::optional<Address> toAddress(const QHostAddress& host)
{
    Address out;
    if (host.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in = reinterpret_cast<sockaddr_in*>(&out.storage);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(host.toIPv4Address());
        out.length = sizeof(sockaddr_in);
        out.family = AF_INET;
        return out;
    }
    if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
        in6->sin6_family = AF_INET6;
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        // A link-local address names its interface ("fe80::1%eth0" or "%2").
        const QByteArray scope = host.scopeId().toUtf8();
        if (!scope.isEmpty()) {
            bool numeric = false;
            const uint index = host.scopeId().toUInt(&numeric);
            in6->sin6_scope_id = numeric ? index : ::if_nametoindex(scope.constData());
        }
        out.length = sizeof(sockaddr_in6);
        out.family = AF_INET6;
        return out;
    }
    return std::nullopt;
}

std::shared_ptr<const Addresses> toAddresses(const QList<QHostAddress>& resolved)
{
    auto out = std::make_shared<Addresses>();
    for (const QHostAddress& host : OSCUDP::deliveryOrder(resolved))
        if (const auto address = toAddress(host)) out->push_back(*address);
    return out;
}

// The host as the sender keys it: the text exactly as given, looked up without a copy.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

} // namespace

struct OSCUDP::Sender::State : QObject {
    // How long a changed destination must stay unchanged before its name is looked up.
    static constexpr std::chrono::milliseconds settleTime{500};

    // A send that could not be handed to the network at once.
    struct Waiting {
        std::vector<std::uint8_t> packet;
        std::shared_ptr<const Addresses> addresses; // none while its name's lookup runs
        std::size_t next = 0;                       // the address to try next
        std::uint16_t port = 0;
        Completion completion;
        Clock::time_point deadline;
    };

    struct Name {
        std::shared_ptr<const Addresses> addresses; // none until a lookup answers
        Clock::time_point resolvedAt;
        bool literal = false;
        int lookupId = -1;           // a lookup in flight
        std::deque<Waiting> waiting; // sends held back until that lookup answers, in order
    };

    struct Socket {
        int family = AF_UNSPEC;
        int fd = -1;
        QSocketNotifier* writable = nullptr;
        std::deque<Waiting> backlog; // sends the full socket has not taken yet, in order
    };

    // What became of one attempt to hand a packet over.
    struct Attempt {
        enum { sent, blocked, failed } outcome;
        std::size_t at = 0; // blocked: the address whose socket is full
        int error = 0;      // failed: errno of the last address tried
    };

    explicit State(std::chrono::milliseconds timeout) : timeout(timeout)
    {
        v4.family = AF_INET;
        v6.family = AF_INET6;
        deadlineTimer.setSingleShot(true);
        connect(&deadlineTimer, &QTimer::timeout, this, &State::expire);
        settleTimer.setSingleShot(true);
        connect(&settleTimer, &QTimer::timeout, this, &State::settled);
    }

    ~State() override
    {
        for (Socket* socket : {&v4, &v6}) {
            delete socket->writable;
            if (socket->fd >= 0) ::close(socket->fd);
        }
    }

    std::optional<OSCError> send(const OSCMessage& message, std::string_view host, int port,
                                 Completion completion)
    {
        if (port < 1 || port > 65535) return OSCError(OSCMessage::Invalid::destination);
        auto found = names.find(host);
        if (found == names.end()) {
            const QString trimmed =
                QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())).trimmed();
            const bool hasSpace =
                std::any_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isSpace(); });
            if (trimmed.isEmpty() || hasSpace) return OSCError(OSCMessage::Invalid::destination);
            found = remember(host, trimmed);
        }
        if (message.packetSize() > maxOSCPacketSize) return OSCError(OSCMessage::Invalid::message);

        Name& name = found->second;
        const auto now = Clock::now();
        if (!name.addresses) {
            if (name.lookupId < 0) lookUp(found->first);
            Waiting waiting{message.packet(),      nullptr,      0, std::uint16_t(port),
                            std::move(completion), now + timeout};
            hold(name.waiting, std::move(waiting), now);
            return std::nullopt;
        }
        // Past its lifetime a name is looked up again, but this send does not wait for that.
        if (!name.literal && name.lookupId < 0 && now - name.resolvedAt >= lifetime) lookUp(found->first);

        scratch.clear();
        message.appendPacket(scratch);
        const Attempt attempt = hand(scratch, *name.addresses, 0, std::uint16_t(port), nullptr);
        if (attempt.outcome == Attempt::blocked) {
            Waiting waiting{
                scratch,      name.addresses, attempt.at, std::uint16_t(port), std::move(completion),
                now + timeout};
            hold(socketFor((*name.addresses)[attempt.at].family).backlog, std::move(waiting), now);
            watchBacklogs();
        } else {
            finish(std::move(completion), attempt.outcome == Attempt::sent
                                              ? std::nullopt
                                              : std::optional<OSCError>(OSCError::system(attempt.error)));
        }
        return std::nullopt;
    }

    using Names = std::unordered_map<std::string, Name, TextHash, std::equal_to<>>;

    Names::iterator remember(std::string_view host, const QString& trimmed)
    {
        // Destinations change seldom and each change resets the sender; this only keeps a
        // program that sends to ever new hosts from growing the table without end.
        if (names.size() >= 64)
            std::erase_if(names, [](const auto& entry) {
                return entry.second.lookupId < 0 && entry.second.waiting.empty();
            });
        Name name;
        const QHostAddress literal(trimmed);
        if (!literal.isNull()) {
            name.literal = true;
            name.addresses = toAddresses({literal});
        }
        return names.emplace(std::string(host), std::move(name)).first;
    }

    // Names are looked up on the lookups' own pool (NameLookups.h). Just after the destination
    // changed (someone may be typing it), a lookup waits until the destination has settled, so
    // that every keystroke's half a name is not sent to the name server.
    void lookUp(const std::string& host)
    {
        const int id = ++lastLookupId;
        names.at(host).lookupId = id;
        const auto now = Clock::now();
        if (now < lookupsFrom) {
            deferred.emplace_back(host, id);
            if (!settleTimer.isActive())
                settleTimer.start(std::chrono::ceil<std::chrono::milliseconds>(lookupsFrom - now));
            return;
        }
        start(host, id);
    }

    void start(const std::string& host, int id)
    {
        NameLookups::lookUp(QString::fromStdString(host).trimmed(), this,
                            [this, host, id](const QHostInfo& info) { answered(host, id, info); });
    }

    void settled()
    {
        std::vector<std::pair<std::string, int>> due;
        due.swap(deferred);
        for (const auto& [host, id] : due)
            if (const auto found = names.find(host); found != names.end() && found->second.lookupId == id)
                start(host, id);
    }

    void answered(const std::string& host, int id, const QHostInfo& info)
    {
        const auto found = names.find(host);
        if (found == names.end() || found->second.lookupId != id) return;
        Name& name = found->second;
        name.lookupId = -1;
        std::shared_ptr<const Addresses> addresses;
        if (info.error() == QHostInfo::NoError) addresses = toAddresses(info.addresses());
        if (!addresses || addresses->empty()) {
            // A name that no longer resolves is dropped with what it resolved to before: the next
            // send looks it up again and reports the failure if it persists.
            const OSCError error = info.error() == QHostInfo::NoError
                                       ? OSCError::system(EADDRNOTAVAIL)
                                       : OSCError::network(info.errorString().toStdString());
            for (Waiting& waiting : name.waiting)
                finish(std::move(waiting.completion), error);
            names.erase(found);
            return;
        }
        name.addresses = addresses;
        name.resolvedAt = Clock::now();
        std::deque<Waiting> released;
        released.swap(name.waiting);
        for (Waiting& waiting : released) {
            waiting.addresses = addresses;
            waiting.next = 0;
            retry(std::move(waiting), nullptr);
        }
        watchBacklogs();
    }

    // Hands the packet to the first of `addresses` from `from` on that takes it. A socket with
    // sends still queued is full for this one too, so datagrams to one destination keep their
    // order. `flushing` is the socket whose backlog this packet heads.
    Attempt hand(const std::vector<std::uint8_t>& packet, const Addresses& addresses, std::size_t from,
                 std::uint16_t port, const Socket* flushing)
    {
        int error = EADDRNOTAVAIL;
        for (std::size_t i = from; i < addresses.size(); ++i) {
            const Address& address = addresses[i];
            Socket& socket = socketFor(address.family);
            if (&socket != flushing && !socket.backlog.empty()) return {Attempt::blocked, i, 0};
            if (const int opened = open(socket)) {
                error = opened;
                continue;
            }
            sockaddr_storage to = address.storage;
            if (address.family == AF_INET)
                reinterpret_cast<sockaddr_in*>(&to)->sin_port = htons(port);
            else
                reinterpret_cast<sockaddr_in6*>(&to)->sin6_port = htons(port);
            ssize_t written;
            do {
                written = ::sendto(socket.fd, packet.data(), packet.size(), 0,
                                   reinterpret_cast<sockaddr*>(&to), address.length);
            } while (written < 0 && errno == EINTR);
            if (written == ssize_t(packet.size())) return {Attempt::sent, i, 0};
            if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {Attempt::blocked, i, 0};
            // Refused outright: nothing went out, so the next address cannot deliver it twice.
            error = written < 0 ? errno : EMSGSIZE;
        }
        return {Attempt::failed, 0, error};
    }

    // One more try for a send that waited; it completes, or waits on in a backlog.
    void retry(Waiting&& waiting, const Socket* flushing)
    {
        const Attempt attempt =
            hand(waiting.packet, *waiting.addresses, waiting.next, waiting.port, flushing);
        if (attempt.outcome == Attempt::blocked) {
            waiting.next = attempt.at;
            hold(socketFor((*waiting.addresses)[attempt.at].family).backlog, std::move(waiting),
                 Clock::now());
            return;
        }
        finish(std::move(waiting.completion), attempt.outcome == Attempt::sent
                                                  ? std::nullopt
                                                  : std::optional<OSCError>(OSCError::system(attempt.error)));
    }

    Socket& socketFor(int family) { return family == AF_INET ? v4 : v6; }

    // 0 once the socket is open, else errno.
    int open(Socket& socket)
    {
        if (socket.fd >= 0) return 0;
        const int fd = ::socket(socket.family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
        if (fd < 0) return errno;
        const int on = 1, least = 1;
        // Broadcast destinations (a show network's x.x.x.255) are allowed, as they always were.
        if (socket.family == AF_INET) ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        // Nobody reads what a receiver may send back to this port: keep no room for it.
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &least, sizeof least);
        socket.fd = fd;
        socket.writable = new QSocketNotifier(fd, QSocketNotifier::Write);
        socket.writable->setEnabled(false);
        connect(socket.writable, &QSocketNotifier::activated, this, [this, &socket] { flush(socket); });
        return 0;
    }

    // The socket has room again: hand over its backlog in order until it is full once more.
    void flush(Socket& socket)
    {
        while (!socket.backlog.empty()) {
            Waiting waiting = std::move(socket.backlog.front());
            socket.backlog.pop_front();
            const Attempt attempt =
                hand(waiting.packet, *waiting.addresses, waiting.next, waiting.port, &socket);
            if (attempt.outcome == Attempt::blocked &&
                &socketFor((*waiting.addresses)[attempt.at].family) == &socket) {
                waiting.next = attempt.at;
                socket.backlog.push_front(std::move(waiting));
                break;
            }
            if (attempt.outcome == Attempt::blocked) {
                waiting.next = attempt.at;
                socketFor((*waiting.addresses)[attempt.at].family).backlog.push_back(std::move(waiting));
                continue;
            }
            finish(std::move(waiting.completion),
                   attempt.outcome == Attempt::sent
                       ? std::nullopt
                       : std::optional<OSCError>(OSCError::system(attempt.error)));
        }
        watchBacklogs();
    }

    void watchBacklogs()
    {
        for (Socket* socket : {&v4, &v6})
            if (socket->writable) socket->writable->setEnabled(!socket->backlog.empty());
    }

    // Queues a send behind the others of its list, or times it out at once when its time is up.
    void hold(std::deque<Waiting>& list, Waiting&& waiting, Clock::time_point now)
    {
        if (waiting.deadline <= now) {
            finish(std::move(waiting.completion), OSCError::system(ETIMEDOUT));
            return;
        }
        const auto deadline = waiting.deadline;
        list.push_back(std::move(waiting));
        armDeadline(deadline, now);
    }

    void armDeadline(Clock::time_point deadline, Clock::time_point now)
    {
        if (deadlineTimer.isActive() && armedFor <= deadline) return;
        armedFor = deadline;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        deadlineTimer.start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
    }

    // Every send whose time is up completes with the timeout; the timer is armed for the next.
    void expire()
    {
        const auto now = Clock::now();
        std::optional<Clock::time_point> next;
        const auto sweep = [&](std::deque<Waiting>& list) {
            std::deque<Waiting> kept;
            for (Waiting& waiting : list) {
                if (waiting.deadline <= now) {
                    finish(std::move(waiting.completion), OSCError::system(ETIMEDOUT));
                } else {
                    next = next ? std::min(*next, waiting.deadline) : waiting.deadline;
                    kept.push_back(std::move(waiting));
                }
            }
            list.swap(kept);
        };
        for (auto& [host, name] : names)
            sweep(name.waiting);
        sweep(v4.backlog);
        sweep(v6.backlog);
        watchBacklogs();
        if (next) armDeadline(*next, now);
    }

    // Completions run from the event loop, never inside send(): one queued call delivers every
    // completion that gathered since the last one.
    void finish(Completion completion, std::optional<OSCError> error)
    {
        if (!completion) return;
        finished.emplace_back(std::move(completion), std::move(error));
        if (deliveryPosted) return;
        deliveryPosted = true;
        QMetaObject::invokeMethod(this, &State::deliver, Qt::QueuedConnection);
    }

    void deliver()
    {
        deliveryPosted = false;
        std::vector<std::pair<Completion, std::optional<OSCError>>> batch;
        batch.swap(finished);
        const QPointer<State> alive(this);
        for (auto& [completion, error] : batch) {
            completion(std::move(error));
            if (!alive) return; // a completion destroyed the sender: the rest are abandoned
        }
        // Keep the storage for the next batch.
        if (finished.empty()) {
            batch.clear();
            finished.swap(batch);
        }
    }

    void reset()
    {
        // What still waits was meant for the old destination: abandoned, as when the sender goes.
        // A lookup in flight answers into nothing (its name is no longer known).
        names.clear();
        deferred.clear();
        settleTimer.stop();
        lookupsFrom = Clock::now() + settleTime;
        for (Socket* socket : {&v4, &v6}) {
            socket->backlog.clear();
            delete socket->writable;
            socket->writable = nullptr;
            if (socket->fd >= 0) ::close(socket->fd);
            socket->fd = -1;
        }
        deadlineTimer.stop();
    }

    std::chrono::milliseconds timeout;
    std::chrono::milliseconds lifetime = defaultNameLifetime;
    int lastLookupId = 0;
    Names names;
    Clock::time_point lookupsFrom;                     // no lookup starts before this
    std::vector<std::pair<std::string, int>> deferred; // lookups waiting for it
    QTimer settleTimer;
    Socket v4, v6;
    std::vector<std::uint8_t> scratch;
    std::vector<std::pair<Completion, std::optional<OSCError>>> finished;
    bool deliveryPosted = false;
    QTimer deadlineTimer;
    Clock::time_point armedFor;
};

OSCUDP::Sender::Sender(std::chrono::milliseconds timeout) : state_(std::make_unique<State>(timeout)) {}

OSCUDP::Sender::~Sender() = default;

std::optional<OSCError> OSCUDP::Sender::send(const OSCMessage& message, std::string_view host, int port,
                                             Completion completion)
{
    return state_->send(message, host, port, std::move(completion));
}

void OSCUDP::Sender::setTimeout(std::chrono::milliseconds timeout)
{
    state_->timeout = timeout;
}

void OSCUDP::Sender::setNameLifetime(std::chrono::milliseconds lifetime)
{
    state_->lifetime = lifetime;
}

void OSCUDP::Sender::reset()
{
    state_->reset();
}

} // namespace tarnwick
