// The QLab reply stream, end to end: a real QLabOSCConnection logs in to a peer on the loopback
// interface, one message waits in its queue, and the peer answers with the input, cut into reads
// of the sizes its first bytes choose. Whatever arrives, the connection reports only its own
// status lines, decides the login exactly as the first reply to it says (worked out here from the
// framing, the packet and the JSON, independently of the connection's code), sends the waiting
// message once confirmed, and never lets unframed input grow past one packet.
#include "osc/OSCMessage.h"
#include "osc/OSCStreamFraming.h"
#include "osc/QLabOSCConnection.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using tarnwick::OSCMessage;
namespace Framing = tarnwick::OSCStreamFraming;

const std::string workspace = "FUZZ";
const std::string replyAddress = "/reply/workspace/FUZZ/connect";

enum class Expected { none, confirmed, rejected, overflow, either };

// The login as the first reply to it decides, straight from the rules for QLab's answer. Input
// without a delimiter may reach one packet's size before the next read brings the delimiter:
// past a packet and a read it surely has, between the two it depends on how the reads fell.
Expected expectedOutcome(const std::uint8_t* data, std::size_t size)
{
    const std::size_t most = tarnwick::maxOSCPacketSize;
    const std::size_t surely = most + std::size_t(tarnwick::QLabOSCConnection::maxReadSize);
    std::size_t begin = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != Framing::end) continue;
        const std::span<const std::uint8_t> frame(data + begin, i - begin);
        begin = i + 1;
        if (frame.size() > surely) return Expected::overflow;
        if (frame.size() > most) return Expected::either;
        if (frame.empty()) continue;
        const auto packet = Framing::packet(frame);
        if (!packet) continue;
        const auto message = OSCMessage::fromPacket(*packet);
        if (!message || message->address != replyAddress || message->arguments.empty()) continue;
        const auto* text = std::get_if<std::string>(&message->arguments.front());
        if (!text) continue;
        const auto json = nlohmann::json::parse(*text, nullptr, false);
        if (json.is_discarded() || !json.is_object()) continue;
        const bool statusOk = json.contains("status") && json["status"] == "ok";
        bool dataOk = true;
        if (json.contains("data") && json["data"].is_string()) {
            const std::string value = json["data"];
            dataOk = value == "ok" || value.rfind("ok:", 0) == 0;
        }
        return statusOk && dataOk ? Expected::confirmed : Expected::rejected;
    }
    return size - begin > most ? Expected::overflow : Expected::none;
}

QTcpServer* server = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    server = new QTcpServer;
    if (!server->listen(QHostAddress::LocalHost, 0)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first two bytes choose the read sizes (1 to 256 and 1 to 16,384 bytes, alternating),
    // in at most 64 writes so that one input stays quick. A second byte of 0xFF repeats the rest
    // to more than a packet and a read, so that small inputs reach the limit of unframed input.
    if (size < 2) return 0;
    std::vector<std::uint8_t> stream(data + 2, data + size);
    if (data[1] == 0xFF && !stream.empty())
        while (stream.size() <=
               tarnwick::maxOSCPacketSize + std::size_t(tarnwick::QLabOSCConnection::maxReadSize))
            stream.insert(stream.end(), data + 2, data + size);
    const std::size_t fewest = std::max<std::size_t>(1, stream.size() / 64);
    const std::size_t small = std::max(fewest, std::size_t(data[0]) + 1);
    const std::size_t large = std::max(fewest, std::size_t(data[1]) * 64 + 1);
    data = stream.data();
    size = stream.size();

    std::vector<std::string> lines;
    auto opened = tarnwick::QLabOSCConnection::open(
        "127.0.0.1", server->serverPort(), workspace, "secret",
        [&](const std::string& line) { lines.push_back(line); }, std::chrono::hours(1));
    auto* connection = std::get_if<std::unique_ptr<tarnwick::QLabOSCConnection>>(&opened);
    if (!connection) std::abort();
    (*connection)->send(OSCMessage{"/cue/1/start", {}}, true);

    QElapsedTimer limit;
    limit.start();
    // The connection connects from the event loop.
    while (!server->hasPendingConnections() && limit.elapsed() < 5000) {
        QCoreApplication::processEvents();
        server->waitForNewConnection(1);
    }
    std::unique_ptr<QTcpSocket> peer(server->nextPendingConnection());
    if (!peer) std::abort();
    // The login first: a frame of /workspace/FUZZ/connect with the passcode.
    QByteArray received;
    while (!received.contains(char(Framing::end)) || received.count(char(Framing::end)) < 2) {
        QCoreApplication::processEvents();
        peer->waitForReadyRead(1);
        received += peer->readAll();
        if (limit.elapsed() > 5000) std::abort();
    }

    const Expected expected = expectedOutcome(data, size);
    bool useSmall = true;
    for (std::size_t at = 0; at < size && !(*connection)->isClosed();) {
        const std::size_t n = std::min(size - at, useSmall ? small : large);
        useSmall = !useSmall;
        peer->write(reinterpret_cast<const char*>(data + at), qint64(n));
        peer->flush();
        at += n;
        // Until the connection has read all of it (or has closed).
        while (peer->bytesToWrite() > 0) {
            peer->waitForBytesWritten(1);
            QCoreApplication::processEvents();
        }
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    for (int round = 0; round < 50 && !(*connection)->isClosed(); ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);

    const auto& c = **connection;
    for (const std::string& line : lines)
        if (line != "Connected to QLab." && line != "Sent /cue/1/start" &&
            line != "QLab rejected the workspace ID or OSC passcode." && line != "Invalid QLab OSC reply.")
            std::abort();
    switch (expected) {
    case Expected::confirmed: {
        if (!c.isAuthenticated() || c.authenticationRejected() || lines.empty() ||
            lines.front() != "Connected to QLab.")
            std::abort();
        // Later input past a packet without a delimiter may close it again, taking the unsent
        // message with it; otherwise the message that waited for the login reaches the peer.
        if (c.isClosed()) break;
        const std::vector<std::uint8_t> frame = Framing::frame(OSCMessage{"/cue/1/start", {}}.packet());
        const QByteArray wanted(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
        for (int i = 0; i < 500 && !received.contains(wanted); ++i) {
            QCoreApplication::processEvents();
            peer->waitForReadyRead(1);
            received += peer->readAll();
        }
        if (!received.contains(wanted)) std::abort();
        break;
    }
    case Expected::rejected:
        if (c.isAuthenticated() || !c.authenticationRejected() || !c.isClosed() ||
            lines != std::vector<std::string>{"QLab rejected the workspace ID or OSC passcode."})
            std::abort();
        break;
    case Expected::overflow:
        if (c.isAuthenticated() || !c.isClosed() ||
            lines != std::vector<std::string>{"Invalid QLab OSC reply."})
            std::abort();
        break;
    case Expected::none:
        if (c.isAuthenticated() || c.isClosed() || !lines.empty()) std::abort();
        break;
    case Expected::either:
        if (c.isAuthenticated() && (lines.empty() || lines.front() != "Connected to QLab.")) std::abort();
        break;
    }
    connection->reset();
    peer->abort();
    peer.reset();
    // The connection hands its socket and timer to the event loop for deletion; deleting them
    // now keeps each input's memory to itself (libFuzzer's leak check is slow otherwise).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
