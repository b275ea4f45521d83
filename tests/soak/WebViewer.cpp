/*
 * Plays a browser against a local web server: it fetches the page over HTTP, optionally asks for
 * the icon, then upgrades a second kind of connection to a WebSocket and counts the messages that
 * arrive until it is time to leave. Bytes flow from Connection::receive into its buffered string,
 * and takeFrame cuts whole frames off the front for visitWebView to sort. Outgoing frames go
 * through clientFrame, which masks them. The stages run in strict order, and the first one to fail
 * writes its reason into the Visit and ends it.
 */
#include "WebViewer.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

namespace tarnwick::soak {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Larger than any message of the clock's: a server that sends more is broken, not slow.
constexpr std::size_t maxMessageBytes = 4 << 20;

// Owns one loopback TCP socket and closes it on destruction, so copying is disabled to keep two
// objects from closing the same descriptor. A failed connect leaves fd_ at -1; callers check
// isOpen before sending.
class Connection {
public:
    explicit Connection(int port)
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(std::uint16_t(port));
        if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Connection()
    {
        if (fd_ >= 0) close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    bool sendAll(const std::string& bytes)
    {
        std::size_t at = 0;
        while (at < bytes.size()) {
            // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to
            // a closed peer into an error return instead of a SIGPIPE that would end the process.
            const ssize_t n = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += std::size_t(n);
        }
        return true;
    }
    // More bytes into `buffered` before `until`; false on the end of the stream, an error or the deadline.
    bool receive(Clock::time_point until)
    {
        // The deadline is an absolute time, so a caller can loop with the same value and the total
        // wait stays bounded however many chunks arrive.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0) return false;
        char chunk[16384];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            // Set for an end of stream or a recv error but not for a timeout; callers rely on this
            // to tell a finished connection from a slow one.
            ended = true;
            return false;
        }
        buffered.append(chunk, std::size_t(n));
        return true;
    }
    // Drops the connection; `reset` sends a TCP reset instead of an orderly end.
    void drop(bool reset)
    {
        if (reset) {
            // Lingering switched on with a time of zero makes close discard unsent data and send a
            // reset.
            const linger hard{1, 0};
            setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        close(fd_);
        // Keeps the destructor from closing the descriptor a second time.
        fd_ = -1;
    }

    std::string buffered;
    bool ended = false;

private:
    int fd_ = -1;
};

std::string lower(std::string text)
{
    // The cast matters because tolower is undefined for negative values other than EOF, which a
    // plain char can hold.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The value of a header in a response's head (names compared without case), or nothing.
std::optional<std::string> header(const std::string& head, const std::string& name)
{
    const std::string low = lower(head);
    // The leading line break ties the match to the start of a header line, so a name inside
    // another header's value is not taken. It also means the status line is skipped.
    const auto at = low.find("\r\n" + lower(name) + ":");
    if (at == std::string::npos) return std::nullopt;
    // Skips the two line-break characters, the name and the colon: a match at 15 for a 7-letter
    // name gives 25, the first character after the colon.
    auto begin = at + 3 + name.size();
    // The last header has no line break after it once the caller has cut the head, so end is npos
    // there and substr takes the rest of the string.
    const auto end = head.find("\r\n", begin);
    while (begin < end && head[begin] == ' ')
        ++begin;
    return head.substr(begin, end - begin);
}

// A frame from the client: always masked (RFC 6455, 5.3).
std::string clientFrame(int opcode, const std::string& payload, std::mt19937& random)
{
    // The high bit marks a final frame, so every message goes out unfragmented: opcode 1 gives
    // 0x81.
    std::string frame(1, char(0x80 | opcode));
    // Lengths below 126 fit in the second byte beside the mask bit, so 5 becomes 0x85. Longer ones
    // use the 16-bit form, which requires a payload under 65536 bytes.
    if (payload.size() < 126) {
        frame += char(0x80 | payload.size());
    } else {
        frame += char(0x80 | 126);
        frame += char((payload.size() >> 8) & 0xFF);
        frame += char(payload.size() & 0xFF);
    }
    char mask[4];
    for (char& m : mask)
        m = char(random());
    frame.append(mask, 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        frame += char(payload[i] ^ mask[i % 4]);
    return frame;
}

struct Frame {
    bool fin = false;
    int opcode = 0;
    std::string payload;
};

// One whole frame off the front of `bytes`, or nothing yet; `broken` when it cannot be a server's.
std::optional<Frame> takeFrame(std::string& bytes, std::string& broken)
{
    if (bytes.size() < 2) return std::nullopt;
    const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
    // Servers must send unmasked frames, so the payload can be copied out below without decoding.
    if (b1 & 0x80) {
        broken = "a masked frame from the server";
        return std::nullopt;
    }
    std::size_t headerSize = 2;
    std::uint64_t size = b1 & 0x7F;
    if (size >= 126) {
        // A 7-bit length of 126 announces a 2-byte length and 127 an 8-byte one, both big-endian.
        // Bytes 81 7E 01 00 give size 256 and a header of 4, so 260 bytes must be buffered.
        const std::size_t extra = size == 126 ? 2 : 8;
        if (bytes.size() < 2 + extra) return std::nullopt;
        size = 0;
        for (std::size_t i = 0; i < extra; ++i)
            size = size << 8 | static_cast<unsigned char>(bytes[2 + i]);
        headerSize += extra;
    }
    // Checked before the size is added to the header length, since a 64-bit size near the maximum
    // would wrap that sum, and before waiting for a payload that large.
    if (size > maxMessageBytes) {
        broken = "a frame of " + std::to_string(size) + " bytes";
        return std::nullopt;
    }
    if (bytes.size() < headerSize + size) return std::nullopt;
    Frame frame{(b0 & 0x80) != 0, b0 & 0x0F, bytes.substr(headerSize, std::size_t(size))};
    bytes.erase(0, headerSize + std::size_t(size));
    return frame;
}

std::string base64(const QByteArray& bytes)
{
    return bytes.toBase64().toStdString();
}

} // namespace

// Appends the fixed WebSocket GUID to the key as sent, in its base64 form, and encodes the raw
// SHA-1 digest rather than its hex text.
std::string webSocketAccept(const std::string& key)
{
    const QByteArray text = QByteArray::fromStdString(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
    return base64(QCryptographicHash::hash(text, QCryptographicHash::Sha1));
}

// pageServed and socketOpen record how far the visit came, while failure holds the reason it
// stopped. The caller's generator supplies the handshake key and the masks, so its state advances
// with each visit.
Visit visitWebView(int port, std::chrono::milliseconds stay, Leave leave, bool askForIcon,
                   std::mt19937& random)
{
    Visit visit;
    const std::string host = "127.0.0.1:" + std::to_string(port);
    // Uses a fresh connection per request. An empty result means visit.failure is already filled
    // in, so callers just return.
    const auto fetch = [&](const std::string& path) -> std::optional<std::string> {
        Connection c(port);
        if (!c.isOpen()) {
            visit.failure = "GET " + path + ": connection refused";
            return std::nullopt;
        }
        c.sendAll(
            "GET " + path + " HTTP/1.1\r\nHost: " + host +
            "\r\nUser-Agent: tarnwick-soak\r\nAccept: text/html,*/*\r\nAccept-Encoding: identity\r\n\r\n");
        // Every answer of the server ends its connection.
        const auto until = Clock::now() + 5s;
        while (!c.ended && c.receive(until)) {
        }
        if (!c.ended) {
            visit.failure = "GET " + path + ": no whole answer within 5 s";
            return std::nullopt;
        }
        return c.buffered;
    };

    // The page, as a browser asks for it.
    const auto page = fetch("/");
    if (!page) return visit;
    const auto headEnd = page->find("\r\n\r\n");
    const std::string head = page->substr(0, headEnd);
    if (headEnd == std::string::npos || head.rfind("HTTP/1.1 200", 0) != 0 ||
        header(head, "Content-Type").value_or("").rfind("text/html", 0) != 0 ||
        page->find("id=\"initial\"") == std::string::npos) {
        visit.failure = "GET /: not the page (" + head.substr(0, head.find("\r\n")) + ")";
        return visit;
    }
    visit.pageServed = true;
    // Everything the page needs is inside it; a browser still asks for an icon, and is told there is none.
    if (askForIcon) {
        const auto icon = fetch("/favicon.ico");
        if (!icon) return visit;
        if (icon->rfind("HTTP/1.1 404", 0) != 0) {
            visit.failure = "GET /favicon.ico: " + icon->substr(0, icon->find("\r\n"));
            return visit;
        }
    }

    // The clock's socket.
    Connection c(port);
    if (!c.isOpen()) {
        visit.failure = "the socket: connection refused";
        return visit;
    }
    QByteArray nonce(16, '\0');
    for (char& b : nonce)
        b = char(random());
    const std::string key = base64(nonce);
    c.sendAll("GET /clock HTTP/1.1\r\nHost: " + host +
              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
              "\r\nSec-WebSocket-Version: 13\r\nOrigin: http://" + host + "\r\n\r\n");
    const auto handshakeUntil = Clock::now() + 5s;
    while (c.buffered.find("\r\n\r\n") == std::string::npos && c.receive(handshakeUntil)) {
    }
    const auto answerEnd = c.buffered.find("\r\n\r\n");
    if (answerEnd == std::string::npos) {
        visit.failure = "the socket: no handshake answer within 5 s";
        return visit;
    }
    const std::string answer = c.buffered.substr(0, answerEnd);
    // Bytes after the head may already be the server's first frames, so they stay in the buffer
    // for the loop below.
    c.buffered.erase(0, answerEnd + 4);
    // A missing accept header yields an empty optional, which compares unequal to the expected
    // string and so fails the handshake too.
    if (answer.rfind("HTTP/1.1 101", 0) != 0 ||
        header(answer, "Sec-WebSocket-Accept") != webSocketAccept(key)) {
        visit.failure = "the socket's handshake: " + answer.substr(0, answer.find("\r\n"));
        return visit;
    }
    visit.socketOpen = true;

    // The page's round of five time exchanges, each sent when the last is answered.
    const auto opened = Clock::now();
    int exchanges = 0;
    // Sends the milliseconds since the socket opened and counts the request; the first goes out
    // before the loop, the rest on each sync reply until five are sent.
    const auto exchange = [&] {
        char text[96];
        std::snprintf(text, sizeof text, R"({"type":"sync","client":%.4f})",
                      std::chrono::duration<double, std::milli>(Clock::now() - opened).count());
        c.sendAll(clientFrame(0x1, text, random));
        ++exchanges;
    };
    exchange();
    bool closing = false, serverClosed = false;
    std::string message;
    const auto leaveAt = opened + stay;
    for (;;) {
        std::string broken;
        // Drains every whole frame before reading again. A partial frame stays buffered, while a
        // malformed one ends the loop with broken set.
        while (auto frame = takeFrame(c.buffered, broken)) {
            if (frame->opcode == 0x9) { // a ping: the browser answers
                c.sendAll(clientFrame(0xA, frame->payload, random));
            } else if (frame->opcode == 0x8) {
                serverClosed = true;
            } else if (frame->opcode == 0x1 || frame->opcode == 0x0) {
                // Fragments gather here until one has the final bit; pings answered in between
                // leave the text untouched.
                message += frame->payload;
                if (message.size() > maxMessageBytes) broken = "a message over 4 MB";
                if (!frame->fin) continue;
                if (message.find(R"("type":"face")") != std::string::npos)
                    ++visit.face;
                else if (message.find(R"("type":"state")") != std::string::npos)
                    ++visit.state;
                else if (message.find(R"("type":"sync")") != std::string::npos) {
                    ++visit.sync;
                    if (exchanges < 5 && !closing) exchange();
                } else
                    ++visit.other;
                message.clear();
            } else {
                broken = "a frame of opcode " + std::to_string(frame->opcode);
            }
        }
        if (!broken.empty()) {
            visit.failure = "the socket: " + broken;
            return visit;
        }
        if (serverClosed && !closing) {
            visit.failure = "the server closed the socket";
            return visit;
        }
        // After our close frame, either the server's close frame or the end of the stream finishes
        // the visit, but only the former counts as clean.
        if (closing && (serverClosed || c.ended)) {
            visit.closedCleanly = serverClosed;
            if (!serverClosed) visit.failure = "our close was not answered with the server's";
            break;
        }
        // Tested after the buffered frames are handled, so messages already received are counted
        // before leaving.
        if (!closing && Clock::now() >= leaveAt) {
            if (leave != Leave::close) {
                c.drop(leave == Leave::reset);
                visit.dropped = true;
                break;
            }
            c.sendAll(clientFrame(0x8, std::string("\x03\xE8", 2), random)); // 1000: going away normally
            closing = true;
        }
        // Once closing, the limit moves 3 s past the planned leave time. Each wait is capped at
        // 200 ms, so the checks above run regularly even when the server is silent.
        const auto until = closing ? leaveAt + 3s : leaveAt;
        if (!c.receive(std::min(until, Clock::now() + 200ms)) && c.ended && !closing) {
            visit.failure = "the server dropped the socket";
            return visit;
        }
        if (closing && Clock::now() >= until) {
            visit.failure = "our close was not answered within 3 s";
            return visit;
        }
    }
    // Reached after leaving by any route; a stay too short to receive all three kinds of message
    // is reported as a failure as well.
    if (visit.face == 0 || visit.state == 0 || visit.sync == 0)
        visit.failure = "connected but got " + std::to_string(visit.face) + " face, " +
                        std::to_string(visit.state) + " state and " + std::to_string(visit.sync) +
                        " time messages";
    return visit;
}

} // namespace tarnwick::soak
