// The web view's server over loopback, without a browser: the edge cases of HTTP on the network
// (oversized and slow requests, other methods, unknown paths), the viewer limit, the bounds on what
// a page may send, and pushes that go out when the clock or the face changes, and only then.
#include "clock/TimeSource.h"
#include "web/ViewCourse.h"
#include "web/WebViewServer.h"

#include "EventLoop.h"
#include "TestDay.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QWebSocket>

#include <memory>
#include <vector>

using namespace tarnwick;
using namespace tarnwick::web;
using json = nlohmann::json;
using test::waitUntil;

namespace {

// A page's socket that keeps every message it receives.
struct Client {
    // Declared as a plain member and captured through this below, so a Client must stay at one
    // address; connectViewer() therefore hands it out in a unique_ptr, and a vector of viewers
    // moves only the pointers when it grows.
    QWebSocket socket;
    std::vector<json> received;
    bool closed = false;
    // Means something only once closed is true: it starts as the normal code, which differs from
    // each code the tests expect for a refused message.
    QWebSocketProtocol::CloseCode closeCode = QWebSocketProtocol::CloseCodeNormal;

    Client()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            received.push_back(json::parse(text.toStdString()));
        });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] {
            closed = true;
            closeCode = socket.closeCode();
        });
    }
    // Counts by the "type" field of each message, so a test can tell one push from a repeated one,
    // not just that something arrived.
    std::size_t count(const std::string& type) const
    {
        return std::size_t(std::count_if(received.begin(), received.end(),
                                         [&](const json& m) { return m["type"] == type; }));
    }
    // Searches from the newest message back and gives null if none of that type came. The pointer
    // goes into received, so it may dangle as soon as another message is appended: use it before
    // the event loop runs again.
    const json* last(const std::string& type) const
    {
        for (auto it = received.rbegin(); it != received.rend(); ++it)
            if ((*it)["type"] == type) return &*it;
        return nullptr;
    }
};

class WebViewServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::useUtc();
        look.showSecondsHand = true;
        key.face.faceColor = {0.95, 0.88, 0.71, 1};
        start();
    }

    void start()
    {
        server = std::make_unique<WebViewServer>(
            time,
            [this](Instant now, WallDate date) {
                return viewCourse(ClockCourse::of(clock, now, date), look);
            },
            [this] { return key; }, ViewLayout{0.03, 0.16, 0.04});
        server->setLimits(limits);
        ASSERT_TRUE(server->listen(0)) << server->errorString().toStdString();
    }

    // Sends raw bytes and returns everything the server answers until it closes the connection
    // (`closed` says whether it did, or the wait ran out).
    QByteArray exchange(const QByteArray& bytes, int timeoutMs = 5000, bool* closed = nullptr)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write(bytes);
        QByteArray answer;
        const bool ended = waitUntil(
            [&] {
                answer += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
        answer += socket.readAll();
        if (closed) *closed = ended;
        return answer;
    }

    // Returns before the connection is up, since open() only starts it. Callers wait for a "state"
    // or "face" message, or for the server's viewer count, before relying on it.
    std::unique_ptr<Client> connectViewer()
    {
        auto client = std::make_unique<Client>();
        client->socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/clock").arg(server->port())));
        return client;
    }

    // Moves only when a test moves it, which is why exact times can be compared however long the
    // waiting takes. The wall reading starts at 32,400 s, nine hours into the day.
    ManualTimeSource time{test::t0, test::wallAt(32'400)};
    ClockTime clock;
    FaceAppearance look;
    WebFaceKey key;
    WebViewLimits limits;
    // Declared last so that it is destroyed first, while the members its callbacks read still
    // exist.
    std::unique_ptr<WebViewServer> server;
};

QByteArray statusLine(const QByteArray& response)
{
    return response.left(response.indexOf("\r\n"));
}

// A whole answer: a head, and after it a body of the length the head gives.
bool whole(const QByteArray& response)
{
    const qsizetype end = response.indexOf("\r\n\r\n");
    const qsizetype at = response.indexOf("\r\nContent-Length: ");
    if (end < 0 || at < 0 || at > end) return false;
    const qsizetype from = at + 18;
    return response.mid(from, response.indexOf("\r\n", from) - from).toLongLong() ==
           response.size() - end - 4;
}

// The initial clock the page carries in its script element.
json initialOf(const QByteArray& response)
{
    const QByteArray mark = "<script id=\"initial\" type=\"application/json\">";
    const qsizetype start = response.indexOf(mark) + mark.size();
    return json::parse(response.mid(start, response.indexOf("</script>", start) - start).toStdString(),
                       nullptr, false);
}

struct Exchange {
    const char* name;
    QByteArray request;
    QByteArray status;
    bool headOnly = false; // HEAD: the head of the answer, and no body
};

class WebViewAnswer : public WebViewServerTest, public ::testing::WithParamInterface<Exchange> {};

const QByteArray host = "Host: clock\r\n";
const QByteArray upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\n";
const QByteArray version13 = "Sec-WebSocket-Version: 13\r\n";
const QByteArray keyHeader = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";

const Exchange exchanges[] = {
    {"ThePage", "GET / HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 200 OK"},
    {"APostWithABody", "POST / HTTP/1.1\r\n" + host + "Content-Length: 9\r\n\r\nstop=true",
     "HTTP/1.1 405 Method Not Allowed"},
    {"AGetWithABody", "GET / HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello",
     "HTTP/1.1 400 Bad Request"},
    {"AGetWithAChunkedBody",
     "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
     "HTTP/1.1 400 Bad Request"},
    {"Delete", "DELETE /clock HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 405 Method Not Allowed"},
    {"Head", "HEAD / HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 405 Method Not Allowed", true},
    {"AnUnknownPath", "GET /settings HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 404 Not Found"},
    {"TheSocketsPathWithoutAnUpgrade", "GET /clock HTTP/1.1\r\n" + host + "\r\n",
     "HTTP/1.1 426 Upgrade Required"},
    {"Garbage", "\x16\x03\x01\x02\xff\x01\xfc\x03\x03\r\n\r\n", "HTTP/1.1 400 Bad Request"},
    {"AnOversizedHeader", "GET / HTTP/1.1\r\n" + host + "Cookie: " + QByteArray(20'000, 'c') + "\r\n\r\n",
     "HTTP/1.1 431 Request Header Fields Too Large"},
    {"TooManyHeaders", "GET / HTTP/1.1\r\n" + host + QByteArray("X-A: 1\r\n").repeated(70) + "\r\n",
     "HTTP/1.1 431 Request Header Fields Too Large"},
    {"Http2InTheClear", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", "HTTP/1.1 505 HTTP Version Not Supported"},
    // Broken handshakes, which Qt's WebSocket server would drop without a word.
    {"AnUpgradeWithoutItsKey", "GET /clock HTTP/1.1\r\n" + host + upgrade + version13 + "\r\n",
     "HTTP/1.1 400 Bad Request"},
    {"AnOlderWebSocketVersion",
     "GET /clock HTTP/1.1\r\n" + host + upgrade + "Sec-WebSocket-Version: 8\r\n" + keyHeader + "\r\n",
     "HTTP/1.1 400 Bad Request"},
    {"AnUpgradeThatTheConnectionDoesNotName",
     "GET /clock HTTP/1.1\r\n" + host + "Upgrade: websocket\r\nConnection: keep-alive\r\n" + version13 +
         keyHeader + "\r\n",
     "HTTP/1.1 400 Bad Request"},
    {"AnUpgradeOverHttp10", "GET /clock HTTP/1.0\r\n" + upgrade + version13 + keyHeader + "\r\n",
     "HTTP/1.1 400 Bad Request"},
};

} // namespace

TEST_P(WebViewAnswer, IsWholeAndClosesTheConnection)
{
    bool closed = false;
    const QByteArray answer = exchange(GetParam().request, 5000, &closed);
    EXPECT_EQ(statusLine(answer), GetParam().status);
    if (GetParam().headOnly)
        EXPECT_EQ(answer.indexOf("\r\n\r\n"), answer.size() - 4) << answer.toStdString();
    else
        EXPECT_TRUE(whole(answer)) << answer.left(answer.indexOf("\r\n\r\n")).toStdString();
    EXPECT_TRUE(answer.contains("\r\nConnection: close\r\n"));
    EXPECT_TRUE(closed);
    EXPECT_EQ(server->pendingRequestCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(WebViewServer, WebViewAnswer, ::testing::ValuesIn(exchanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebViewServerTest, ThePageIsWholeAndLoadsNothingFromElsewhere)
{
    // The query belongs to the page's own script; the server must still find the page at "/" with
    // it attached.
    const QByteArray answer = exchange("GET /?readout=1 HTTP/1.1\r\nHost: clock\r\n\r\n");
    const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
    // The announced length must equal the bytes that came before the connection closed, so a page
    // cut short by an early close fails here.
    ASSERT_TRUE(answer.contains("Content-Length: " + QByteArray::number(body.size()) + "\r\n"));
    EXPECT_TRUE(body.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(body.contains("/clock"));
    // No script, style, font or picture from anywhere: nothing with a source, an import or a URL
    // but the page's own data icon.
    for (const char* outside :
         {"src=", "@import", "url(", "@font-face", "https://", "<link rel=\"stylesheet\""})
        EXPECT_FALSE(body.contains(outside)) << outside;
    EXPECT_TRUE(answer.contains("Content-Security-Policy: default-src 'none';"));
}

TEST_F(WebViewServerTest, ASlowOrSilentRequestIsCutOffAtItsDeadline)
{
    server->close();
    limits.headTimeout = std::chrono::milliseconds(300);
    start();
    QElapsedTimer took;
    took.start();
    // The bytes stop inside a header and no blank line follows, so the request never becomes
    // complete.
    const QByteArray slow = exchange("GET / HTTP/1.1\r\nHost: clo");
    EXPECT_EQ(statusLine(slow), "HTTP/1.1 408 Request Timeout");
    // The deadline is 300 ms; the 50 ms of slack allow for a timer that fires a little early, yet
    // an immediate refusal still fails.
    EXPECT_GE(took.elapsed(), 250);
    // Nothing at all is sent here, so the deadline cannot wait for a first byte to start it.
    EXPECT_EQ(statusLine(exchange("")), "HTTP/1.1 408 Request Timeout");
    EXPECT_EQ(server->pendingRequestCount(), 0);
}

TEST_F(WebViewServerTest, AHandshakeThatQtCannotReadIsRefusedAtTheHeadsDeadline)
{
    // Qt's server takes a handshake only once it ends in CR LF CR LF; this one, in bare line feeds,
    // would wait there for as long as its client stays, holding a viewer's place.
    server->close();
    limits.headTimeout = std::chrono::milliseconds(300);
    limits.maxViewers = 2;
    start();
    auto viewer = connectViewer();
    ASSERT_TRUE(waitUntil([&] { return viewer->count("state") == 1; }));
    bool closed = false;
    const QByteArray answer =
        exchange("GET /clock HTTP/1.1\nHost: clock\nUpgrade: websocket\nConnection: Upgrade\n"
                 "Sec-WebSocket-Version: 13\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\n\n",
                 5000, &closed);
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 408 Request Timeout");
    EXPECT_TRUE(whole(answer));
    EXPECT_TRUE(closed);
    // Its place is free again, and the deadline cuts no viewer whose handshake was done.
    auto next = connectViewer();
    EXPECT_TRUE(waitUntil([&] { return next->count("state") == 1; }));
    test::spin(400);
    EXPECT_FALSE(viewer->closed);
    EXPECT_FALSE(next->closed);
    EXPECT_EQ(server->viewerCount(), 2);
}

TEST_F(WebViewServerTest, ThePageAndANewViewerGetTheFaceAsItIsNow)
{
    auto first = connectViewer();
    ASSERT_TRUE(waitUntil([&] { return first->count("face") == 1 && first->count("state") == 1; }));
    // The style changes, and nobody has said so yet: the page asks for the face as it serves.
    key.face.faceSize = 60;
    const json page = initialOf(exchange("GET / HTTP/1.1\r\nHost: clock\r\n\r\n"));
    EXPECT_EQ(page["face"]["reach"]["radius"], 300.0);
    ASSERT_TRUE(waitUntil([&] { return first->count("face") == 2; })); // and who follows gets it too
    EXPECT_EQ((*first->last("face"))["reach"]["radius"], 300.0);

    // So does a viewer that arrives, before where the clock stands, and at once after the last push.
    key.face.faceSize = 70;
    auto second = connectViewer();
    ASSERT_TRUE(waitUntil([&] { return second->count("state") == 1; }));
    EXPECT_EQ(second->received.front()["type"], "face");
    EXPECT_EQ(second->received.front()["reach"]["radius"], 350.0);
    EXPECT_EQ(second->count("face"), 1u);
    ASSERT_TRUE(waitUntil([&] { return first->count("face") == 3; }));
    EXPECT_EQ((*first->last("face"))["reach"]["radius"], 350.0);
}

TEST_F(WebViewServerTest, TheHundredAndFirstViewerIsRefusedUntilAPlaceIsFree)
{
    std::vector<std::unique_ptr<Client>> viewers;
    for (int i = 0; i < 100; ++i)
        viewers.push_back(connectViewer());
    ASSERT_TRUE(waitUntil([&] { return server->viewerCount() == 100; }, 15'000)) << server->viewerCount();
    // Being counted by the server is not yet having been served: each viewer must also hold
    // exactly one face and one state before the limit is tried.
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(viewers.begin(), viewers.end(),
                           [](const auto& v) { return v->count("face") == 1 && v->count("state") == 1; });
    }));

    // With all places taken even the page itself is refused, with a text that a person can read.
    const QByteArray refused = exchange("GET / HTTP/1.1\r\nHost: clock\r\n\r\n");
    EXPECT_EQ(statusLine(refused), "HTTP/1.1 503 Service Unavailable");
    EXPECT_TRUE(refused.contains("This clock already has 100 viewers"));
    auto extra = connectViewer();
    // A refused handshake may show up as a disconnect or as a socket error, and either will do.
    // UnknownSocketError is the value a socket has before any error.
    EXPECT_TRUE(waitUntil(
        [&] { return extra->closed || extra->socket.error() != QAbstractSocket::UnknownSocketError; }));
    EXPECT_TRUE(extra->received.empty());
    EXPECT_EQ(server->viewerCount(), 100);

    viewers.back()->socket.close();
    ASSERT_TRUE(waitUntil([&] { return server->viewerCount() == 99; }));
    // Fetching the page takes no viewer's place: the count is 99 here, and the socket opened next
    // makes it 100.
    EXPECT_EQ(statusLine(exchange("GET / HTTP/1.1\r\nHost: clock\r\n\r\n")), "HTTP/1.1 200 OK");
    auto next = connectViewer();
    EXPECT_TRUE(waitUntil([&] { return next->count("state") == 1; }));
    EXPECT_EQ(server->viewerCount(), 100);
}

TEST_F(WebViewServerTest, APageCanOnlyExchangeTimesAndIsClosedForAnythingOutOfBounds)
{
    auto viewer = connectViewer();
    ASSERT_TRUE(waitUntil([&] { return viewer->count("state") == 1; }));
    time.advance(2.5);
    viewer->socket.sendTextMessage(QStringLiteral(R"({"type":"sync","client":12.25})"));
    ASSERT_TRUE(waitUntil([&] { return viewer->count("sync") == 1; }));
    // The page's own time comes back unchanged, so the page can match the answer to its question.
    // 12.25 is exact in binary, so plain equality holds.
    EXPECT_EQ((*viewer->last("sync"))["client"], 12.25);
    EXPECT_EQ((*viewer->last("sync"))["server"], 2500.0); // since the server started
    // Anything else is ignored and changes nothing.
    viewer->socket.sendTextMessage(QStringLiteral(R"({"type":"setTime","seconds":0})"));
    viewer->socket.sendTextMessage(QStringLiteral("not json"));
    // That nothing happens can only be seen by letting some time pass. The three messages counted
    // below are the first face, the first state and the one sync answer.
    test::spin(100);
    EXPECT_FALSE(viewer->closed);
    EXPECT_EQ(viewer->received.size(), 3u);

    struct Case {
        const char* what;
        std::function<void(QWebSocket&)> send;
        QWebSocketProtocol::CloseCode code;
    };
    const Case cases[] = {
        {"a message over the size limit",
         [](QWebSocket& s) { s.sendTextMessage(QString(300, QLatin1Char('x'))); },
         QWebSocketProtocol::CloseCodeTooMuchData},
        {"a binary message", [](QWebSocket& s) { s.sendBinaryMessage(QByteArray("\x01\x02")); },
         QWebSocketProtocol::CloseCodeDatatypeNotSupported},
        {"a flood of exchanges",
         [](QWebSocket& s) {
             // Sent in one go without waiting for answers, unlike the page's rounds of five.
             for (int i = 0; i < 40; ++i)
                 s.sendTextMessage(QStringLiteral(R"({"type":"sync","client":1})"));
         },
         QWebSocketProtocol::CloseCodePolicyViolated},
    };
    // Each case needs a new connection because the server closes the one that broke the rule. The
    // first viewer stays open throughout, which is why one remains at the end.
    for (const Case& c : cases) {
        auto v = connectViewer();
        ASSERT_TRUE(waitUntil([&] { return v->count("state") == 1; })) << c.what;
        c.send(v->socket);
        EXPECT_TRUE(waitUntil([&] { return v->closed; })) << c.what;
        EXPECT_EQ(v->closeCode, c.code) << c.what;
    }
    EXPECT_TRUE(waitUntil([&] { return server->viewerCount() == 1; }));
}

TEST_F(WebViewServerTest, AViewerThatStopsAnsweringIsDropped)
{
    server->close();
    limits.pingInterval = std::chrono::milliseconds(100);
    limits.idleTimeout = std::chrono::milliseconds(300);
    // With these limits about three pings go unanswered before the silent connection is dropped.
    start();
    // A phone that left the network: the handshake, then silence (no pong to any ping).
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, server->port());
    ASSERT_TRUE(waitUntil([&] { return raw.state() == QAbstractSocket::ConnectedState; }));
    raw.write("GET /clock HTTP/1.1\r\nHost: clock\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    QByteArray answer;
    ASSERT_TRUE(waitUntil([&] {
        answer += raw.readAll();
        return answer.contains("\r\n\r\n");
    }));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 101"));
    ASSERT_TRUE(waitUntil([&] { return server->viewerCount() == 1; }));
    // A page that answers pings (Qt's socket does by itself) stays.
    auto alive = connectViewer();
    ASSERT_TRUE(waitUntil([&] { return server->viewerCount() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return server->viewerCount() == 1; }, 3000));
    // Longer than the 300 ms idle limit, so the remaining viewer would be gone too if its pongs
    // did not count.
    test::spin(500);
    EXPECT_EQ(server->viewerCount(), 1);
    EXPECT_FALSE(alive->closed);
}

TEST_F(WebViewServerTest, TheClockIsPushedWhenItsCourseChangesAndOnlyThen)
{
    auto viewer = connectViewer();
    ASSERT_TRUE(waitUntil([&] { return viewer->count("state") == 1; }));
    // A change that leaves the course as it was sends nothing.
    server->changed();
    test::spin(350);
    EXPECT_EQ(viewer->count("state"), 1u);

    // From 3600 to 3700 at rate 2 takes (3700 - 3600) / 2 = 50 s, so the course has two pieces:
    // the run, and the stop at 50,000 ms.
    clock.restartAt(3600, time.now(), 2, 3700);
    for (int i = 0; i < 10; ++i)
        server->changed(); // a burst of changes is looked at once
    ASSERT_TRUE(waitUntil([&] { return viewer->count("state") == 2; }));
    // Refers into the viewer's list of messages, so it is read to the end before spin() lets new
    // ones arrive.
    const json& state = *viewer->last("state");
    ASSERT_EQ(state["pieces"].size(), 2u);
    EXPECT_EQ(state["pieces"][0]["s"], 3600.0);
    EXPECT_EQ(state["pieces"][0]["r"], 2.0);
    EXPECT_EQ(state["pieces"][1]["t"], 50'000.0); // the stop, 50 s after the server's start
    test::spin(350);
    EXPECT_EQ(viewer->count("state"), 2u);

    // The wall clock of a live clock is set: nothing else says so, the server notices by itself.
    clock = ClockTime{};
    server->changed();
    ASSERT_TRUE(waitUntil([&] { return viewer->count("state") == 3; }));
    // No changed() follows. The reading must go from 32,400 to 32,401.5 through the server's own
    // check.
    time.jumpWall(1.5);
    ASSERT_TRUE(waitUntil([&] { return viewer->count("state") == 4; }, 2000));
    EXPECT_EQ((*viewer->last("state"))["pieces"][0]["s"], 32'401.5);
}

TEST_F(WebViewServerTest, StyleChangesInARowReachThePageAFewTimesEndingWithTheLast)
{
    auto viewer = connectViewer();
    ASSERT_TRUE(waitUntil([&] { return viewer->count("face") == 1; }));
    EXPECT_EQ((*viewer->last("face"))["reach"]["radius"], 500.0);
    // Five changes within about 100 ms, ending at size 50, whose radius of 250 is half the first
    // one.
    for (int size = 90; size >= 50; size -= 10) {
        key.face.faceSize = size;
        server->changed();
        test::spin(20);
    }
    ASSERT_TRUE(waitUntil([&] { return (*viewer->last("face"))["reach"]["radius"] == 250.0; }));
    // This includes the face sent on connecting, so the five changes may cost two pushes at most;
    // waiting for 250 above makes sure the last size is not lost.
    EXPECT_LE(viewer->count("face"), 3u);
    EXPECT_EQ(viewer->count("state"), 1u); // the clock did not change
}

TEST_F(WebViewServerTest, APortInUseIsReportedAsSuch)
{
    WebViewServer other(
        time,
        [this](Instant now, WallDate date) { return viewCourse(ClockCourse::of(clock, now, date), look); },
        [this] { return key; }, ViewLayout{});
    EXPECT_FALSE(other.listen(server->port()));
    EXPECT_EQ(other.failure(), WebViewServer::Failure::addressInUse);
    EXPECT_FALSE(other.isListening());
}

// --- Hostile clients ---------------------------------------------------------------------------------

namespace {

// A client frame as a browser would not send it, or would: opcode, payload, masked or not.
QByteArray clientFrame(quint8 opcode, const QByteArray& payload, bool masked = true)
{
    QByteArray frame;
    frame.append(char(0x80 | opcode));
    frame.append(char((masked ? 0x80 : 0) | payload.size())); // payloads here are under 126 bytes
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    if (masked) frame.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(masked ? char(payload[i] ^ mask[i % 4]) : payload[i]);
    return frame;
}

// A connection that does the handshake by hand and then sends what it is told.
struct RawViewer {
    QTcpSocket socket;
    QByteArray received;

    bool open(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; })) return false;
        socket.write("GET /clock HTTP/1.1\r\nHost: clock\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
        return waitUntil([&] {
            received += socket.readAll();
            return received.contains("\r\n\r\n");
        });
    }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
};

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

} // namespace

TEST_F(WebViewServerTest, AClientThatFloodsWithPingsAndNeverReadsIsDropped)
{
    // Two bounds stop it, each on its own: the count of frames (pings are frames), and what waits
    // to be sent to it (the pongs it never reads).
    struct Case {
        const char* bound;
        int framesPerSecond;
        qint64 unsent;
    };
    for (const Case c :
         {Case{"frames per second", 20, 512 * 1024}, Case{"unsent bytes", 1'000'000, 256 * 1024}}) {
        server->close();
        limits.maxFramesPerSecond = c.framesPerSecond;
        limits.maxUnsentBytes = c.unsent;
        start();
        auto page = connectViewer();
        ASSERT_TRUE(waitUntil([&] { return page->count("state") == 1; })) << c.bound;

        RawViewer flood;
        ASSERT_TRUE(flood.open(server->port())) << c.bound;
        ASSERT_TRUE(waitUntil([&] { return server->viewerCount() == 2; })) << c.bound;
        flood.socket.setReadBufferSize(1); // reads nothing more: the kernel's buffers fill
        const QByteArray ping = clientFrame(0x9, QByteArray(125, 'p')).repeated(64);
        const long before = residentKiB();
        QElapsedTimer flooding;
        flooding.start();
        while (!flood.closed() && flooding.elapsed() < 10'000) {
            if (flood.socket.bytesToWrite() < 1 << 20) flood.socket.write(ping);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        EXPECT_TRUE(flood.closed()) << c.bound;
        EXPECT_TRUE(waitUntil([&] { return server->viewerCount() == 1; })) << c.bound;
        // The server kept no more for it than its bound and the kernel's buffers.
        EXPECT_LT(residentKiB() - before, 32 * 1024) << c.bound;
        // The page beside it still follows the clock.
        EXPECT_FALSE(page->closed) << c.bound;
        page->socket.sendTextMessage(QStringLiteral(R"({"type":"sync","client":1})"));
        EXPECT_TRUE(waitUntil([&] { return page->count("sync") == 1; })) << c.bound;
    }
}

TEST_F(WebViewServerTest, AnUnmaskedFrameFromAClientClosesItsConnection)
{
    RawViewer viewer;
    ASSERT_TRUE(viewer.open(server->port()));
    ASSERT_TRUE(waitUntil([&] { return server->viewerCount() == 1; }));
    // Masked, it is answered; unmasked, the same exchange ends the connection as a protocol error.
    viewer.socket.write(clientFrame(0x1, R"({"type":"sync","client":1})"));
    ASSERT_TRUE(waitUntil([&] {
        viewer.received += viewer.socket.readAll();
        return viewer.received.contains("\"sync\"");
    }));
    viewer.socket.write(clientFrame(0x1, R"({"type":"sync","client":2})", false));
    ASSERT_TRUE(waitUntil([&] {
        viewer.received += viewer.socket.readAll();
        return viewer.received.contains(QByteArray("\x88", 1));
    }));
    const QByteArray close = viewer.received.mid(viewer.received.lastIndexOf(QByteArray("\x88", 1)));
    ASSERT_GE(close.size(), 4);
    EXPECT_EQ((quint8(close[2]) << 8) | quint8(close[3]), 1002);
    EXPECT_FALSE(viewer.received.contains("\"client\":2"));
    EXPECT_TRUE(waitUntil([&] { return server->viewerCount() == 0; }));
}

TEST_F(WebViewServerTest, IdleConnectionsDelayNoPageAndNoViewer)
{
    // 200 connections that send nothing, from one address and from many; a page loaded beside
    // them, again and again, is served every time, and a viewer connects.
    struct Case {
        const char* from;
        bool manyAddresses;
    };
    for (const Case c : {Case{"one address", false}, Case{"200 addresses", true}}) {
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 200; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            if (c.manyAddresses) socket->bind(QHostAddress(QStringLiteral("127.0.1.%1").arg(i % 250 + 1)));
            socket->connectToHost(QHostAddress::LocalHost, server->port());
            idle.push_back(std::move(socket));
        }
        ASSERT_TRUE(waitUntil([&] {
            return std::all_of(idle.begin(), idle.end(),
                               [](const auto& s) { return s->state() != QAbstractSocket::ConnectingState; });
        })) << c.from;
        test::spin(100);
        EXPECT_LE(server->pendingRequestCount(), limits.maxPendingRequests) << c.from;
        for (int load = 0; load < 5; ++load)
            EXPECT_EQ(statusLine(exchange("GET / HTTP/1.1\r\nHost: clock\r\n\r\n")), "HTTP/1.1 200 OK")
                << c.from;
        auto viewer = connectViewer();
        EXPECT_TRUE(waitUntil([&] { return viewer->count("state") == 1; })) << c.from;
    }
}
