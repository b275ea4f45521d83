// The UDP listener and the one-shot sender on real loopback sockets.
#include "osc/OSCUDP.h"
#include "osc/NameLookups.h"

#include "EventLoop.h"
#include "Namespaces.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::inChild;
using test::runInNamespaces;

int openDescriptorCount()
{
    return int(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size());
}

// A plain IPv4 UDP socket bound to `port` on every interface (0: any free port), as another
// program would hold it.
struct RawSocket {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    int port = 0;

    explicit RawSocket(int wanted = 0)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(wanted));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            socklen_t length = sizeof address;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
            port = ntohs(address.sin_port);
        }
    }
    ~RawSocket() { ::close(fd); }

    void sendTo(int toPort, const Bytes& bytes) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(std::uint16_t(toPort));
        ASSERT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  ssize_t(bytes.size()));
    }
};

int freePort()
{
    return RawSocket().port;
}

OSCUDP::Listener listenOrFail(int port, OSCUDP::Receive receive)
{
    auto result = OSCUDP::listen(port, std::move(receive));
    if (auto* error = std::get_if<OSCError>(&result))
        ADD_FAILURE() << "listen on " << port << ": " << error->errorDescription();
    return std::get<OSCUDP::Listener>(std::move(result));
}

// A message whose packet is "/x" (4 bytes), ",s" (4 bytes) and a string padded to `packetSize - 8`.
OSCMessage messageOfSize(std::size_t packetSize)
{
    OSCMessage message{"/x", {std::string(packetSize - 8 - 1, 'a')}};
    EXPECT_EQ(message.packetSize(), packetSize);
    return message;
}

TEST(OSCUDPListen, RefusesBadPortsAndLeavesNoSocketOpen)
{
    RawSocket holder;
    const struct {
        int port;
        OSCError expected;
    } cases[] = {
        {0, OSCMessage::Invalid::port},
        {65536, OSCMessage::Invalid::port},
        {-1, OSCMessage::Invalid::port},
        {holder.port, OSCError::system(EADDRINUSE)},
    };
    for (const auto& c : cases) {
        const int before = openDescriptorCount();
        auto result = OSCUDP::listen(c.port, [](auto) {});
        ASSERT_TRUE(std::holds_alternative<OSCError>(result)) << c.port;
        EXPECT_EQ(std::get<OSCError>(result), c.expected) << c.port;
        EXPECT_EQ(openDescriptorCount(), before) << c.port;
    }
    EXPECT_EQ(OSCError(OSCMessage::Invalid::port).errorDescription(), "Enter a port from 1 to 65535.");
    EXPECT_EQ(OSCError::system(EADDRINUSE).errorDescription(), "Address already in use");
}

TEST(OSCUDPListen, DeliversABurstInBatchesOfAtMost32)
{
    std::vector<Bytes> received;
    const int port = freePort();
    auto listener =
        listenOrFail(port, [&](auto bytes) { received.emplace_back(bytes.begin(), bytes.end()); });
    RawSocket sender;
    for (int i = 0; i < 40; ++i)
        sender.sendTo(port, {std::uint8_t(i)});

    // Each pass of the event loop is one readiness event; all 40 are already queued.
    std::vector<std::size_t> batches;
    for (int pass = 0; pass < 500 && received.size() < 40; ++pass) {
        const std::size_t before = received.size();
        QCoreApplication::processEvents();
        if (received.size() > before) batches.push_back(received.size() - before);
    }
    EXPECT_EQ(batches, (std::vector<std::size_t>{32, 8}));
    ASSERT_EQ(received.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(received[std::size_t(i)], Bytes{std::uint8_t(i)});
}

// A burst that arrives while the main thread is busy waits in the socket's receive buffer. The
// system default holds only a couple of hundred small datagrams, well under a tenth of a second of
// a 20,000-a-second flood; the listener asks for more. The kernel caps the request at
// net.core.rmem_max, so on a machine whose ceiling is the default there is nothing to show.
TEST(OSCUDPListen, AbsorbsABurstThatArrivesWhileTheMainThreadIsBusy)
{
    long ceiling = 0;
    std::ifstream("/proc/sys/net/core/rmem_max") >> ceiling;
    if (ceiling < (1 << 20)) GTEST_SKIP() << "net.core.rmem_max is " << ceiling << " bytes here";
    std::size_t received = 0;
    const int port = freePort();
    auto listener = listenOrFail(port, [&](auto) { ++received; });
    RawSocket sender;
    constexpr std::size_t burst = 2000;
    for (std::size_t i = 0; i < burst; ++i)
        sender.sendTo(port, Bytes(96, std::uint8_t(i)));
    ASSERT_TRUE(test::waitUntil([&] { return received == burst; })) << received << " of " << burst;
}

TEST(OSCUDPListen, DeliversEveryDatagramSizeWhole)
{
    std::vector<Bytes> received;
    const int port = freePort();
    auto listener =
        listenOrFail(port, [&](auto bytes) { received.emplace_back(bytes.begin(), bytes.end()); });
    Bytes largest(maxOSCPacketSize);
    for (std::size_t i = 0; i < largest.size(); ++i)
        largest[i] = std::uint8_t(i * 7);
    const std::vector<Bytes> sent = {{}, {0x2F}, largest, {}};
    RawSocket sender;
    for (const auto& datagram : sent)
        sender.sendTo(port, datagram);
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == sent.size(); }));
    EXPECT_EQ(received, sent);
}

TEST(OSCUDPListen, DroppingTheListenerInsideReceiveStopsDeliveryAndFreesThePort)
{
    const int port = freePort();
    int calls = 0;
    std::optional<OSCUDP::Listener> listener;
    listener = listenOrFail(port, [&](auto) {
        ++calls;
        listener.reset();
    });
    RawSocket sender;
    for (int i = 0; i < 5; ++i)
        sender.sendTo(port, {1, 2, 3, 4});
    ASSERT_TRUE(test::waitUntil([&] { return calls > 0; }));
    test::spin(50);
    EXPECT_EQ(calls, 1);

    // The socket is closed: the port can be taken again, and cancelling twice is harmless.
    auto again = listenOrFail(port, [](auto) {});
    EXPECT_TRUE(again.isActive());
    again.cancel();
    again.cancel();
    EXPECT_FALSE(again.isActive());
    EXPECT_EQ(RawSocket(port).port, port);
}

// Collects what reaches one local UDP port, and where each datagram came from.
struct Receiver {
    QUdpSocket socket;
    std::vector<QByteArray> datagrams;
    std::vector<quint16> senderPorts;

    explicit Receiver(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0)
    {
        EXPECT_TRUE(socket.bind(address, port)) << socket.errorString().toStdString();
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = socket.receiveDatagram();
                datagrams.push_back(datagram.data());
                senderPorts.push_back(quint16(datagram.senderPort()));
            }
        });
    }
    int port() const { return socket.localPort(); }
};

struct Outcome {
    int calls = 0;
    std::optional<OSCError> error;
    OSCUDP::Completion completion()
    {
        return [this](std::optional<OSCError> e) {
            ++calls;
            error = std::move(e);
        };
    }
};

std::optional<OSCMessage> decoded(const QByteArray& datagram)
{
    return OSCMessage::fromPacket(
        {reinterpret_cast<const std::uint8_t*>(datagram.data()), std::size_t(datagram.size())});
}

TEST(OSCUDPSend, ValidatesTheDestinationBeforeSending)
{
    Receiver receiver;
    OSCUDP::Sender sender;
    const OSCMessage message{"/clock/event", {std::string("started"), std::string("09:00:00")}};
    const struct {
        std::string host;
        int port;
        std::optional<OSCError> expected;
    } cases[] = {
        {" 127.0.0.1 ", receiver.port(), std::nullopt},
        {"\tlocalhost\n", receiver.port(), std::nullopt},
        {"local host", receiver.port(), OSCMessage::Invalid::destination},
        {"", receiver.port(), OSCMessage::Invalid::destination},
        {" \n ", receiver.port(), OSCMessage::Invalid::destination},
        {"127.0.0.1", 70000, OSCMessage::Invalid::destination},
        {"127.0.0.1", 0, OSCMessage::Invalid::destination},
    };
    int delivered = 0;
    for (const auto& c : cases) {
        Outcome outcome;
        EXPECT_EQ(sender.send(message, c.host, c.port, outcome.completion()), c.expected) << c.host;
        // Whatever happens, the completion never runs inside send() itself.
        EXPECT_EQ(outcome.calls, 0) << c.host;
        if (c.expected) {
            test::spin(20);
            EXPECT_EQ(outcome.calls, 0) << c.host;
            continue;
        }
        ++delivered;
        ASSERT_TRUE(test::waitUntil([&] { return receiver.datagrams.size() == std::size_t(delivered); }));
        ASSERT_TRUE(test::waitUntil([&] { return outcome.calls > 0; }));
        test::spin(20);
        EXPECT_EQ(outcome.calls, 1) << c.host;
        EXPECT_EQ(outcome.error, std::nullopt) << c.host;
        EXPECT_EQ(decoded(receiver.datagrams.back()), message);
    }
    EXPECT_EQ(OSCError(OSCMessage::Invalid::destination).errorDescription(),
              "Enter a destination host and port.");
}

// A burst goes out from one socket, in order, with every completion run once; the datagram to a
// literal address is on its way before send() returns. A socket and a timer per send made a burst
// of events cost more than the receive path could afford.
TEST(OSCUDPSend, ABurstLeavesFromOneKeptSocketInOrder)
{
    Receiver receiver;
    OSCUDP::Sender sender;
    constexpr int count = 200;
    std::vector<int> completed;
    for (int i = 0; i < count; ++i) {
        const auto refused = sender.send(OSCMessage{"/n", {std::int32_t(i)}}, "127.0.0.1", receiver.port(),
                                         [&completed, i](std::optional<OSCError> error) {
                                             EXPECT_EQ(error, std::nullopt);
                                             completed.push_back(i);
                                         });
        ASSERT_EQ(refused, std::nullopt);
    }
    // Already in the receiving socket: nothing has run the event loop yet.
    EXPECT_TRUE(receiver.socket.hasPendingDatagrams());
    ASSERT_TRUE(
        test::waitUntil([&] { return receiver.datagrams.size() == count && completed.size() == count; }));
    test::spin(20);
    std::vector<int> expected(count);
    for (int i = 0; i < count; ++i)
        expected[std::size_t(i)] = i;
    EXPECT_EQ(completed, expected);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(decoded(receiver.datagrams[std::size_t(i)]), (OSCMessage{"/n", {std::int32_t(i)}}));
    EXPECT_EQ(
        std::count(receiver.senderPorts.begin(), receiver.senderPorts.end(), receiver.senderPorts.front()),
        count);
}

// A show network's broadcast address reaches every receiver on it, as it did when each send had a
// socket of Qt's (which allows broadcast); a bare socket would refuse it with "Permission denied".
TEST(OSCUDPSend, ReachesABroadcastAddress)
{
    Receiver receiver(QHostAddress::AnyIPv4);
    OSCUDP::Sender sender;
    Outcome outcome;
    ASSERT_EQ(sender.send(OSCMessage{"/all", {}}, "127.255.255.255", receiver.port(), outcome.completion()),
              std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return outcome.calls == 1 && receiver.datagrams.size() == 1; }));
    EXPECT_EQ(outcome.error, std::nullopt);
    EXPECT_EQ(decoded(receiver.datagrams.front()), (OSCMessage{"/all", {}}));
}

// A name with addresses of both families: Debian's installer writes "::1 localhost" before
// "127.0.0.1 localhost", while our own listener and most OSC tools bind IPv4 only. One datagram
// goes out, to IPv4 when the name has such an address, whatever order the resolver gave.
TEST(OSCUDPSend, TriesTheIPv4AddressesOfANameFirst)
{
    const QHostAddress v4("127.0.0.1"), otherV4("127.0.0.2"), v6("::1"), linkLocal("fe80::1");
    const struct {
        const char* what;
        QList<QHostAddress> resolved;
        QList<QHostAddress> expected;
    } cases[] = {
        {"IPv6 listed first", {v6, v4}, {v4, v6}},
        {"IPv4 listed first", {v4, v6}, {v4, v6}},
        {"mixed, each family keeps its order", {linkLocal, otherV4, v6, v4}, {otherV4, v4, linkLocal, v6}},
        {"IPv6 only", {v6}, {v6}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OSCUDP::deliveryOrder(c.resolved), c.expected) << c.what;
}

// The hosts file can be rewritten from inside, and the resolver reads it afresh at every lookup.
bool runWithHostsFile(const char* hosts)
{
    SCOPED_TRACE(hosts);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("hosts"));
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(hosts);
    out.close();
    return runInNamespaces({"-m"}, QStringLiteral("mount --bind \"$1\" /etc/hosts"), file);
}

void rewriteHostsFile(const char* hosts)
{
    QFile file(QStringLiteral("/etc/hosts"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.errorString().toStdString();
    file.write(hosts);
}

// The same through a real name lookup: a datagram sent to "localhost" must reach an IPv4 receiver
// and not an IPv6 one on the same port, whichever way round the hosts file lists it.
TEST(OSCUDPSend, LocalhostReachesTheIPv4ReceiverWhicheverWayTheHostsFileListsIt)
{
    if (inChild()) {
        const QList<QHostAddress> resolved = QHostInfo::fromName(QStringLiteral("localhost")).addresses();
        ASSERT_TRUE(resolved.contains(QHostAddress("::1")) && resolved.contains(QHostAddress("127.0.0.1")))
            << "the private hosts file is not in force";
        QUdpSocket v4;
        ASSERT_TRUE(v4.bind(QHostAddress("127.0.0.1"), 0));
        QUdpSocket v6;
        ASSERT_TRUE(v6.bind(QHostAddress("::1"), v4.localPort())) << v6.errorString().toStdString();
        OSCUDP::Sender sender;
        Outcome outcome;
        ASSERT_EQ(sender.send(OSCMessage{"/x", {}}, "localhost", v4.localPort(), outcome.completion()),
                  std::nullopt);
        ASSERT_TRUE(test::waitUntil([&] { return outcome.calls == 1 && v4.hasPendingDatagrams(); }));
        EXPECT_EQ(outcome.error, std::nullopt);
        test::spin(200);
        EXPECT_FALSE(v6.hasPendingDatagrams());
        return;
    }
    for (const char* hosts : {"::1 localhost\n127.0.0.1 localhost\n", "127.0.0.1 localhost\n::1 localhost\n"})
        if (!runWithHostsFile(hosts))
            GTEST_SKIP() << "no private mount namespace can be made on this machine";
}

// What a name resolved to is kept: a change of the name's address is not seen by the next send,
// only after the destination changes (or the name's lifetime ends). Past its lifetime the
// next send still goes to the address kept while the name is looked up again, and the sends after
// the new answer go to the new address.
TEST(OSCUDPSend, KeepsWhatANameResolvedToUntilTheDestinationChangesOrItsLifetimeEnds)
{
    if (!inChild()) {
        if (!runWithHostsFile("127.0.0.1 stage-left\n"))
            GTEST_SKIP() << "no private mount namespace can be made on this machine";
        return;
    }
    Receiver first(QHostAddress("127.0.0.1"));
    Receiver second(QHostAddress("127.0.0.2"), quint16(first.port()));
    const auto sendTo = [&](OSCUDP::Sender& sender, int n) {
        ASSERT_EQ(sender.send(OSCMessage{"/n", {std::int32_t(n)}}, "stage-left", first.port(), {}),
                  std::nullopt);
    };
    const auto arrived = [](const Receiver& r) { return r.datagrams.size(); };

    OSCUDP::Sender sender;
    sendTo(sender, 1);
    ASSERT_TRUE(test::waitUntil([&] { return arrived(first) == 1; }));
    rewriteHostsFile("127.0.0.2 stage-left\n");
    sendTo(sender, 2);
    ASSERT_TRUE(test::waitUntil([&] { return arrived(first) == 2; }));
    sender.reset();
    sendTo(sender, 3);
    ASSERT_TRUE(test::waitUntil([&] { return arrived(second) == 1; }));
    EXPECT_EQ(arrived(first), 2u);

    rewriteHostsFile("127.0.0.1 stage-left\n");
    sender.setNameLifetime(std::chrono::milliseconds(0));
    sendTo(sender, 4); // the kept address, while the lookup runs
    ASSERT_TRUE(test::waitUntil([&] { return arrived(second) == 2; }));
    EXPECT_EQ(arrived(first), 2u);
    int n = 5;
    ASSERT_TRUE(test::waitUntil([&] {
        sendTo(sender, n++);
        test::spin(20);
        return arrived(first) > 2;
    }));
}

// A socket the network cannot empty: in a network namespace of its own, 10.9.0.2 lies on a link
// where nobody answers for it, so the kernel keeps its datagrams while it asks who has it (about
// three seconds) and they hold the socket's room, as for a show machine switched off. Sends that
// find the socket full wait, in order, for room or for their timeout; a destination change
// abandons them and the next destination is not held up by them.
TEST(OSCUDPSend, ASendTheSocketCannotTakeWaitsForRoomOrItsTimeout)
{
    if (!inChild()) {
        if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
            GTEST_SKIP() << "no ip (iproute2)";
        const QString setup = QStringLiteral(
            "ip link set lo up && ip link add v0 type veth peer name v1 && ip addr add 10.9.0.1/24 dev v0 && "
            "ip link set v0 up && ip link set v1 up && "
            "echo 33554432 > /proc/sys/net/ipv4/neigh/v0/unres_qlen_bytes");
        if (!runInNamespaces({"-n"}, setup)) GTEST_SKIP() << "no private network namespace can be made here";
        return;
    }
    using Done = std::vector<std::pair<int, std::optional<OSCError>>>;
    Done done;
    const auto sendBig = [&](OSCUDP::Sender& sender, int n) {
        OSCMessage message = messageOfSize(60'000);
        message.address = "/" + std::to_string(n % 10);
        ASSERT_EQ(sender.send(
                      message, "10.9.0.2", 9000,
                      [&done, n](std::optional<OSCError> error) { done.emplace_back(n, std::move(error)); }),
                  std::nullopt);
    };
    const auto expectInOrder = [&](int from, int count) {
        ASSERT_EQ(done.size(), std::size_t(count));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(done[std::size_t(i)].first, from + i);
    };

    // The first few are handed over; the rest wait and time out.
    OSCUDP::Sender sender(std::chrono::milliseconds(50));
    for (int n = 0; n < 8; ++n)
        sendBig(sender, n);
    ASSERT_TRUE(test::waitUntil([&] { return done.size() == 8; }));
    expectInOrder(0, 8);
    const auto timedOut =
        std::find_if(done.begin(), done.end(), [](const auto& d) { return d.second.has_value(); });
    EXPECT_NE(timedOut, done.begin()) << "the socket took nothing";
    EXPECT_NE(timedOut, done.end()) << "the socket never filled";
    for (auto d = done.begin(); d != done.end(); ++d)
        EXPECT_EQ(d->second,
                  d < timedOut ? std::nullopt : std::optional<OSCError>(OSCError::system(ETIMEDOUT)));

    // Still full: these wait, until the destination changes and they are abandoned; the next
    // destination's datagram goes at once.
    done.clear();
    sender.setTimeout(std::chrono::seconds(10));
    for (int n = 8; n < 12; ++n)
        sendBig(sender, n);
    test::spin(50);
    EXPECT_TRUE(done.empty());
    sender.reset();
    Receiver receiver;
    Outcome elsewhere;
    ASSERT_EQ(sender.send(OSCMessage{"/here", {}}, "127.0.0.1", receiver.port(), elsewhere.completion()),
              std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return elsewhere.calls == 1 && receiver.datagrams.size() == 1; }));
    EXPECT_EQ(elsewhere.error, std::nullopt);
    EXPECT_TRUE(done.empty());

    // Once the kernel gives up asking and frees what it held, the waiting sends are handed over,
    // in order, none timed out.
    for (int n = 12; n < 20; ++n)
        sendBig(sender, n);
    ASSERT_TRUE(test::waitUntil([&] { return done.size() == 8; }, 15'000));
    expectInOrder(12, 8);
    for (const auto& d : done)
        EXPECT_NE(d.second, std::optional<OSCError>(OSCError::system(ETIMEDOUT))) << d.first;
}

TEST(OSCUDPSend, RefusesPacketsOverTheLimitAndSendsTheLargestThatFits)
{
    // OSC packets are whole 4-byte words, so 65,504 is the largest that fits under 65,507.
    Receiver receiver;
    OSCUDP::Sender sender;
    Outcome refused;
    EXPECT_EQ(sender.send(messageOfSize(65'508), "127.0.0.1", receiver.port(), refused.completion()),
              OSCError(OSCMessage::Invalid::message));
    Outcome sent;
    EXPECT_EQ(sender.send(messageOfSize(65'504), "127.0.0.1", receiver.port(), sent.completion()),
              std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return sent.calls == 1 && !receiver.datagrams.empty(); }));
    EXPECT_EQ(sent.error, std::nullopt);
    EXPECT_EQ(receiver.datagrams.front().size(), 65'504);
    test::spin(50);
    EXPECT_EQ(refused.calls, 0);
    EXPECT_EQ(receiver.datagrams.size(), 1u);
}

// A send that has to wait (here for its name's first lookup) and whose time runs out completes
// once, with the timeout; the lookup's late answer neither sends it nor completes it again, and
// the sends after it use that answer at once.
TEST(OSCUDPSend, CompletesOnceWithTheTimeoutWhenTheNetworkIsSlower)
{
    Receiver receiver;
    OSCUDP::Sender sender(std::chrono::milliseconds(0));
    Outcome outcome;
    ASSERT_EQ(sender.send(OSCMessage{"/late", {}}, "localhost", receiver.port(), outcome.completion()),
              std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return outcome.calls > 0; }));
    test::spin(300);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.error, OSCError::system(ETIMEDOUT));
    EXPECT_TRUE(receiver.datagrams.empty());

    Outcome next;
    ASSERT_EQ(sender.send(OSCMessage{"/next", {}}, "localhost", receiver.port(), next.completion()),
              std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return next.calls == 1 && receiver.datagrams.size() == 1; }));
    EXPECT_EQ(next.error, std::nullopt);
    EXPECT_EQ(decoded(receiver.datagrams.front()), (OSCMessage{"/next", {}}));
}

TEST(OSCUDPSend, ReportsNetworkFailuresAndNothingOnceTheSenderIsGone)
{
    Receiver receiver;
    // A name the resolver refuses without asking a name server: a lookup of an unknown but
    // well-formed name would send a query beyond this machine.
    {
        OSCUDP::Sender sender;
        Outcome unresolvable;
        ASSERT_EQ(sender.send(OSCMessage{"/x", {}}, "stage..left", 9, unresolvable.completion()),
                  std::nullopt);
        ASSERT_TRUE(test::waitUntil([&] { return unresolvable.calls > 0; }, 10'000));
        ASSERT_TRUE(unresolvable.error.has_value());
        EXPECT_FALSE(unresolvable.error->errorDescription().empty());
    }

    // Gone before anything completes: the datagram to the address already known has left, the
    // one held back for its name's lookup never does, and neither completion runs.
    Outcome atOnce, heldBack;
    {
        OSCUDP::Sender sender;
        ASSERT_EQ(sender.send(OSCMessage{"/known", {}}, "127.0.0.1", receiver.port(), atOnce.completion()),
                  std::nullopt);
        ASSERT_EQ(sender.send(OSCMessage{"/named", {}}, "localhost", receiver.port(), heldBack.completion()),
                  std::nullopt);
    }
    test::spin(300);
    EXPECT_EQ(atOnce.calls, 0);
    EXPECT_EQ(heldBack.calls, 0);
    ASSERT_EQ(receiver.datagrams.size(), 1u);
    EXPECT_EQ(decoded(receiver.datagrams.front()), (OSCMessage{"/known", {}}));
}

namespace {

// The name a DNS query asks for, from its question; empty when it is not a query we can read.
std::string queriedName(const QByteArray& datagram)
{
    std::string name;
    for (qsizetype at = 12; at < datagram.size();) {
        const int length = quint8(datagram[at]);
        if (length == 0) return name;
        if (length > 63 || at + 1 + length > datagram.size()) return {};
        if (!name.empty()) name += '.';
        name += datagram.mid(at + 1, length).toStdString();
        at += 1 + length;
    }
    return {};
}

} // namespace

// With a name server that takes queries and never answers: while a destination's name is being
// typed (each keystroke a destination change) nothing is looked up; once it settles its name is
// looked up once, however many sends and changes to the same name follow; and the hung lookup
// holds up nothing of Qt's own (its global pool stays free for picture work).
TEST(OSCUDPSend, AHungNameServerIsAskedOnceForTheSettledNameAndHoldsUpNothingElse)
{
    if (!inChild()) {
        if (!test::runWithOwnNameServer()) GTEST_SKIP() << "no private name server can be set up here";
        return;
    }
    QUdpSocket nameServer; // takes every query, answers none
    ASSERT_TRUE(nameServer.bind(QHostAddress::LocalHost, 53)) << nameServer.errorString().toStdString();
    std::vector<std::string> asked;
    const auto collect = [&] {
        while (nameServer.hasPendingDatagrams())
            asked.push_back(queriedName(nameServer.receiveDatagram().data()));
    };

    OSCUDP::Sender sender;
    const std::string typed = "lighting-desk";
    for (std::size_t n = 1; n <= typed.size(); ++n) {
        sender.reset();
        ASSERT_EQ(sender.send(OSCMessage{"/go", {}}, typed.substr(0, n), 53000, {}), std::nullopt);
        test::spin(40);
    }
    for (int again = 0; again < 3; ++again)
        ASSERT_EQ(sender.send(OSCMessage{"/go", {}}, typed, 53000, {}), std::nullopt);
    test::spin(1500);
    collect();
    ASSERT_FALSE(asked.empty()) << "the name server was never asked";
    // One lookup: an A and an AAAA query at most, for the whole name only.
    EXPECT_LE(asked.size(), 2u);
    for (const std::string& name : asked)
        EXPECT_EQ(name, typed);
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);

    // A second sender for the same name while the first lookup hangs joins it.
    OSCUDP::Sender other;
    ASSERT_EQ(other.send(OSCMessage{"/go", {}}, typed, 53000, {}), std::nullopt);
    test::spin(300);
    collect();
    EXPECT_LE(asked.size(), 2u);
}

// The lookups' own threads beside the main thread: many askers of a few names at once each get
// one answer, on the main thread; an asker that is gone gets none. Run under ThreadSanitizer in CI.
TEST(NameLookups, ManyAskersOfAFewNamesEachGetOneAnswerOnTheMainThread)
{
    const QStringList names = {"localhost", "127.0.0.1", "::1", "10.1.2.3"};
    std::vector<std::unique_ptr<QObject>> askers;
    int answered = 0, empty = 0, offMain = 0, toTheGone = 0;
    std::vector<bool> gone;
    for (int i = 0; i < 100; ++i) {
        askers.push_back(std::make_unique<QObject>());
        gone.push_back(i % 5 == 0);
        NameLookups::lookUp(names[i % names.size()], askers.back().get(), [&, i](const QHostInfo& info) {
            ++answered;
            if (info.addresses().isEmpty()) ++empty;
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offMain;
            if (gone[std::size_t(i)]) ++toTheGone;
        });
    }
    for (std::size_t i = 0; i < askers.size(); ++i)
        if (gone[i]) askers[i].reset();
    ASSERT_TRUE(test::waitUntil([&] { return NameLookups::running() == 0; }));
    test::spin(50);
    EXPECT_EQ(answered, 80);
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(offMain, 0);
    EXPECT_EQ(toTheGone, 0);
}

} // namespace
} // namespace tarnwick
