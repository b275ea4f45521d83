#pragma once
// OSC over UDP: a listener that hands every datagram arriving on a local port to a callback on
// the main thread, and a sender that delivers messages to a host and port.
#include "osc/OSCError.h"
#include "osc/OSCMessage.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <QtContainerFwd>

class QHostAddress;

namespace tarnwick {

class OSCUDP {
public:
    // The bytes of one datagram; the span is valid only during the call.
    using Receive = std::function<void(std::span<const std::uint8_t>)>;
    // Absent error: the datagram was handed to the network.
    using Completion = std::function<void(std::optional<OSCError>)>;

    // Reads per readiness event: a flood of datagrams cannot starve the rest of the main thread.
    static constexpr int maxReadsPerEvent = 32;
    // The receive buffer the listener asks the kernel for (the system's ceiling, net.core.rmem_max,
    // may give less): at 20,000 datagrams a second the default of about 200 KiB holds some 10 ms
    // of them, so any pause of the main thread longer than that lost datagrams.
    static constexpr int listenReceiveBuffer = 4 << 20;
    static constexpr std::chrono::milliseconds defaultSendTimeout{3000};

    // An active listening socket. Destroying or cancelling it stops reception and closes the
    // socket; it may be done from inside `receive`, which is then not called again.
    class Listener {
    public:
        Listener(Listener&&) noexcept;
        Listener& operator=(Listener&&) noexcept;
        ~Listener();

        void cancel();
        bool isActive() const;

    private:
        friend class OSCUDP;
        struct Source;
        explicit Listener(std::shared_ptr<Source> source);
        std::shared_ptr<Source> source_;
    };

    // Binds an IPv4 UDP socket to every local interface on `port` (no address reuse) and watches
    // it on the calling (main) thread. Fails with Invalid::port for a port outside 1-65535, or with
    // the system error of socket, bind or the switch to non-blocking mode; no socket stays open then.
    static OSCResult<Listener> listen(int port, Receive receive);

    // The order in which a send tries the addresses a host name resolved to: the IPv4 ones first,
    // then the IPv6 ones, each family in the resolver's order. The first address that takes the
    // datagram is the only one it goes to, so a receiver listening on both never gets it twice.
    // IPv4 first because our own listener and most OSC tools bind IPv4 only, while resolvers put
    // ::1 before 127.0.0.1 for "localhost" (OSCUDPSend.TriesTheIPv4AddressesOfANameFirst).
    static QList<QHostAddress> deliveryOrder(const QList<QHostAddress>& resolved);

    // Sends messages as UDP datagrams from sockets it keeps: one non-blocking socket per address
    // family, opened by the first send that needs it, so a send costs one system call and no
    // socket, timer or queued call of its own. What a host name resolved to is kept for
    // `nameLifetime`; after that the next send to it still goes to the addresses kept while a
    // fresh lookup runs, so a show's timed messages never wait for a name server. A name whose
    // first lookup has not answered yet holds its sends back, in order, until it does.
    //
    // Every send that passes validation completes exactly once, on the calling (main) thread and
    // never inside send() itself: with no error once the datagram is handed to the network, with
    // the network layer's error, or with a timeout error when it could not be handed over within
    // the timeout (a name lookup that does not answer, a socket that stays full). Destroying the
    // sender abandons what is still waiting: those datagrams never leave and their completions
    // never run.
    class Sender {
    public:
        static constexpr std::chrono::seconds defaultNameLifetime{30};

        explicit Sender(std::chrono::milliseconds timeout = defaultSendTimeout);
        Sender(const Sender&) = delete;
        Sender& operator=(const Sender&) = delete;
        ~Sender();

        // Validates synchronously: Invalid::destination for an empty host, white space inside
        // the trimmed host or a port outside 1-65535; Invalid::message for a packet over
        // maxOSCPacketSize. Otherwise sends one datagram to one address of the host (see
        // deliveryOrder): at once when the address is known, and `completion` follows.
        std::optional<OSCError> send(const OSCMessage& message, std::string_view host, int port,
                                     Completion completion);

        // How long a send may wait for a lookup or a full socket before it completes with a
        // timeout; sends already waiting keep theirs.
        void setTimeout(std::chrono::milliseconds timeout);
        void setNameLifetime(std::chrono::milliseconds lifetime);
        // The destination changed. Sends still waiting are abandoned: they never leave and their
        // completions never run. The sockets are opened afresh (one the old destination filled
        // would hold up the new one's datagrams) and every name is looked up again.
        void reset();

    private:
        struct State;
        std::unique_ptr<State> state_;
    };
};

} // namespace tarnwick
