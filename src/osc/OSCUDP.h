#pragma once
// OSC over UDP: a listener that hands every datagram arriving on a local port to a callback on
// the main thread, and a one-shot sender that delivers one message to a host and port.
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
class QObject;

namespace tarnwick {

class OSCUDP {
public:
    // The bytes of one datagram; the span is valid only during the call.
    using Receive = std::function<void(std::span<const std::uint8_t>)>;
    // Absent error: the datagram was handed to the network.
    using Completion = std::function<void(std::optional<OSCError>)>;

    // Reads per readiness event: a flood of datagrams cannot starve the rest of the main thread.
    static constexpr int maxReadsPerEvent = 32;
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

    // Validates synchronously: Invalid::destination for an empty host, white space inside the
    // trimmed host or a port outside 1-65535; Invalid::message for a packet over maxOSCPacketSize.
    // Otherwise resolves the host and sends one datagram (to one address, see deliveryOrder) from a
    // socket of its own, then calls
    // `completion` exactly once on the calling (main) thread: with no error, with the network
    // layer's error, or with a timeout error once `timeout` has passed. When `owner` is given the
    // send is tied to it: if the owner is destroyed first, the send is abandoned and `completion`
    // is never called.
    static std::optional<OSCError> send(const OSCMessage& message, std::string_view host, int port,
                                        Completion completion, QObject* owner = nullptr,
                                        std::chrono::milliseconds timeout = defaultSendTimeout);
};

} // namespace tarnwick
