// The QLab connection against a fake QLab peer on the loopback interface that speaks SLIP-framed
// OSC and answers the login with a JSON reply.
#include "osc/QLabOSCConnection.h"

#include "osc/OSCStreamFraming.h"

#include "EventLoop.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

// QByteArray copies the bytes it is built from, so the result stays usable after the local frame
// buffer is gone. The cast is needed because the framing code works in unsigned bytes and Qt in
// char.
QByteArray frameOf(const OSCMessage& message)
{
    const auto frame = OSCStreamFraming::frame(message.packet());
    return QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
}

const std::string loginAddress = "/workspace/ABC/connect";
const std::string replyAddress = "/reply/workspace/ABC/connect";

// The JSON text travels as the one string argument of an OSC message. Passing another address
// gives a well-formed reply that belongs to some other request.
QByteArray replyFrame(const std::string& json, const std::string& address = replyAddress)
{
    return frameOf(OSCMessage{address, {json}});
}

// Accepts one connection and keeps every message the client sends, in order.
class FakeQLab {
public:
    // The signal handlers capture this, so a FakeQLab has to stay at one address for as long as
    // its sockets can fire. Each test declares it as a local or a fixture member and never moves
    // it.
    FakeQLab()
    {
        // Port 0 lets the system pick a free port, which keeps tests from colliding with each
        // other or with a real QLab. Clients learn the number from port().
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // The server owns the returned socket as its child, so the raw pointer needs no
            // delete. It stays null until the event loop has run and delivered the connection.
            peer_ = server_.nextPendingConnection();
            QObject::connect(peer_, &QTcpSocket::readyRead, [this] { raw_ += peer_->readAll(); });
            QObject::connect(peer_, &QTcpSocket::disconnected, [this] { clientGone_ = true; });
        });
    }

    int port() const { return server_.serverPort(); }
    bool connected() const { return peer_ != nullptr; }
    bool clientGone() const { return clientGone_; }
    // The undecoded stream, delimiters and escapes included, for tests that compare the exact
    // bytes on the wire.
    const QByteArray& raw() const { return raw_; }

    // Every whole frame received so far, decoded; anything undecodable fails the test.
    std::vector<OSCMessage> messages() const
    {
        std::vector<OSCMessage> out;
        // Splitting at the delimiter leaves empty pieces wherever two delimiters meet or one opens
        // or closes the stream. Those are no messages and are skipped. Bytes are kept from the
        // start of the connection, so every call decodes the whole history again and index 0
        // remains the login.
        for (const QByteArray& frame : raw_.split(char(OSCStreamFraming::end))) {
            if (frame.isEmpty()) continue;
            const auto packet = OSCStreamFraming::packet(
                {reinterpret_cast<const std::uint8_t*>(frame.data()), std::size_t(frame.size())});
            // Two steps can fail here: undoing the SLIP escapes and reading the packet as OSC.
            // Both end in an empty message, so the one check below covers them.
            const auto message = packet ? OSCMessage::fromPacket(*packet) : std::nullopt;
            EXPECT_TRUE(message.has_value());
            if (message) out.push_back(*message);
        }
        return out;
    }

    void write(const QByteArray& bytes)
    {
        // There is a socket to write to only after the client has connected, so tests first wait
        // until the login message has arrived.
        ASSERT_TRUE(peer_);
        peer_->write(bytes);
        // Hands the bytes to the system at once rather than at the next turn of the event loop.
        peer_->flush();
    }
    // disconnectFromHost() sends what is still buffered before it closes, so a write() followed
    // directly by close() still delivers its bytes.
    void close() { peer_->disconnectFromHost(); }

private:
    QTcpServer server_;
    QTcpSocket* peer_ = nullptr;
    QByteArray raw_;
    bool clientGone_ = false;
};

class QLabConnection : public ::testing::Test {
protected:
    // Order matters: members are destroyed in reverse, so the connection goes first, while the
    // status list its callback appends to and the peer it talks to still exist.
    FakeQLab peer;
    std::vector<std::string> statuses;
    std::unique_ptr<QLabOSCConnection> connection;

    // The 20 s login timeout is longer than the 5 s waitForStatus() allows by default, so a slow
    // run does not pick up a timeout status in tests about something else.
    void open(const std::string& passcode = "", std::chrono::milliseconds loginTimeout = 20s)
    {
        auto result = QLabOSCConnection::open(
            "127.0.0.1", peer.port(), "ABC", passcode,
            [this](const std::string& s) { statuses.push_back(s); }, loginTimeout);
        // open() returns either an error or a connection. Holding a connection means only that the
        // destination was accepted; the network outcome arrives later through the status callback.
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<QLabOSCConnection>>(result));
        connection = std::get<std::unique_ptr<QLabOSCConnection>>(std::move(result));
    }

    // Opens and waits until the peer holds the login message.
    void openAndLogIn(const std::string& passcode = "")
    {
        open(passcode);
        ASSERT_TRUE(test::waitUntil([&] { return peer.messages().size() == 1; }));
    }

    // Call it after openAndLogIn(), since the reply needs a connected peer. It returns once the
    // client has processed the reply, so the "Connected to QLab." status can be expected by then.
    void confirm()
    {
        peer.write(replyFrame(R"({"status":"ok","data":"ok"})"));
        ASSERT_TRUE(test::waitUntil([&] { return connection->isAuthenticated(); }));
    }

    // The count is the total since the test began, not the number of new statuses, and more than
    // that many also satisfies it. Tests therefore compare the whole list afterwards.
    bool waitForStatus(std::size_t count, int ms = 5000)
    {
        return test::waitUntil([&] { return statuses.size() >= count; }, ms);
    }
};

// Arguments are judged inside open(), before any network traffic, so the event loop never runs
// here and nothing has to listen on port 53000. The first row shows that blanks around host and
// workspace are trimmed, while a blank inside either one is refused. Ports 0 and 65536 lie just
// outside the usable range of 1 to 65535.
TEST_F(QLabConnection, RefusesBadDestinationsAndWorkspaces)
{
    const OSCError destination = OSCMessage::Invalid::destination;
    const struct {
        std::string host;
        int port;
        std::string workspace;
        std::string passcode;
        std::optional<OSCError> expected;
        std::string loginAddress;
    } cases[] = {
        {" 127.0.0.1\n", 53000, "  ABC\t", "", std::nullopt, "/workspace/ABC/connect"},
        {"", 53000, "ABC", "", destination, ""},
        {"local host", 53000, "ABC", "", destination, ""},
        {"127.0.0.1", 0, "ABC", "", destination, ""},
        {"127.0.0.1", 65536, "ABC", "", destination, ""},
        {"127.0.0.1", 53000, "", "", OSCError::workspace(), ""},
        {"127.0.0.1", 53000, "A/B", "", OSCError::workspace(), ""},
        {"127.0.0.1", 53000, "A B", "", OSCError::workspace(), ""},
        {"127.0.0.1", 53000, "AB\xC3\x84", "", OSCError::workspace(), ""},
        {"127.0.0.1", 53000, "ABC", std::string("pa\0ss", 5), OSCError::workspace(), ""},
    };
    for (const auto& c : cases) {
        // A null status callback is accepted, which suits callers that need only the result.
        auto result = QLabOSCConnection::open(c.host, c.port, c.workspace, c.passcode, nullptr);
        if (c.expected) {
            ASSERT_TRUE(std::holds_alternative<OSCError>(result)) << c.host << " " << c.workspace;
            EXPECT_EQ(std::get<OSCError>(result), *c.expected) << c.host << " " << c.workspace;
        } else {
            ASSERT_TRUE(std::holds_alternative<std::unique_ptr<QLabOSCConnection>>(result));
            EXPECT_EQ(std::get<std::unique_ptr<QLabOSCConnection>>(result)->loginAddress(), c.loginAddress);
        }
    }
    EXPECT_EQ(OSCError::workspace().errorDescription(), "Enter a valid QLab workspace ID.");
}

TEST_F(QLabConnection, LogsInWithThePasscodeOnlyWhenThereIsOne)
{
    // U+06C0 is written DB 80, so the passcode needs a SLIP escape.
    for (const std::string passcode : {"se\xDB\x80t", ""}) {
        FakeQLab fresh;
        auto result = QLabOSCConnection::open("127.0.0.1", fresh.port(), "ABC", passcode, nullptr);
        auto live = std::get<std::unique_ptr<QLabOSCConnection>>(std::move(result));
        ASSERT_TRUE(test::waitUntil([&] { return fresh.messages().size() == 1; }));
        OSCMessage expected{loginAddress, {}};
        // Without a passcode the login has no argument at all, which differs from sending one
        // empty string.
        if (!passcode.empty()) expected.arguments.emplace_back(passcode);
        EXPECT_EQ(fresh.messages().front(), expected);
        // Comparing raw bytes as well shows that the client escapes DB as the framing code does
        // and sends nothing besides the login.
        EXPECT_EQ(fresh.raw(), frameOf(expected));
    }
}

// The status must be the text "ok"; a missing or numeric one counts as a refusal. A data text must
// then be "ok" itself or start with "ok:", so "okay" fails although it begins with the same
// letters. Data that is absent or not a text, such as 7, does not stand in the way.
TEST_F(QLabConnection, JudgesTheLoginReply)
{
    const struct {
        const char* json;
        bool confirmed;
    } cases[] = {
        {R"({"status":"ok","data":"ok"})", true},
        {R"({"status":"ok","data":"ok:view|edit|control"})", true},
        {R"({"status":"ok"})", true},
        {R"({"status":"ok","data":7})", true},
        {R"({"status":"error","data":"badpass"})", false},
        {R"({"status":"ok","data":"badpass"})", false},
        {R"({"status":"ok","data":"okay"})", false},
        {R"({"data":"ok"})", false},
        {R"({"status":1,"data":"ok"})", false},
    };
    for (const auto& c : cases) {
        FakeQLab fresh;
        // Declared before the connection so that it outlives it, as the callback holds a reference
        // to this list.
        std::vector<std::string> seen;
        auto result = QLabOSCConnection::open("127.0.0.1", fresh.port(), "ABC", "secret",
                                              [&](const std::string& s) { seen.push_back(s); });
        auto live = std::get<std::unique_ptr<QLabOSCConnection>>(std::move(result));
        ASSERT_TRUE(test::waitUntil([&] { return fresh.messages().size() == 1; }));
        fresh.write(replyFrame(c.json));
        ASSERT_TRUE(test::waitUntil([&] { return !seen.empty(); })) << c.json;
        // The first status has arrived by now; this extra time lets a second one show up, which
        // the comparison of the whole list would catch.
        test::spin(20);
        if (c.confirmed) {
            EXPECT_EQ(seen, std::vector<std::string>{"Connected to QLab."}) << c.json;
            EXPECT_TRUE(live->isAuthenticated()) << c.json;
            EXPECT_FALSE(live->isClosed()) << c.json;
        } else {
            EXPECT_EQ(seen, std::vector<std::string>{"QLab rejected the workspace ID or OSC passcode."})
                << c.json;
            EXPECT_TRUE(live->authenticationRejected()) << c.json;
            EXPECT_TRUE(live->isClosed()) << c.json;
            ASSERT_TRUE(test::waitUntil([&] { return fresh.clientGone(); })) << c.json;
        }
    }
}

// A login reply that cannot be understood is not a refusal. Every entry is skipped and the login
// stays pending, so the proper reply at the end still succeeds. This differs from a readable JSON
// object with a wrong status, which closes the connection.
TEST_F(QLabConnection, IgnoresJunkAndOtherRepliesUntilTheRealOne)
{
    openAndLogIn();
    // In the second entry DB is followed by 01, which is no SLIP escape. The third unpacks to 7
    // bytes, the address "/x" and the type tag ",i" cut short, while OSC needs multiples of 4. The
    // last JSON text lacks its closing brace.
    const QByteArray junk[] = {
        QByteArray(3, char(OSCStreamFraming::end)),                       // empty frames
        QByteArray::fromHex("c0db01c0"),                                  // malformed escape
        QByteArray::fromHex("c02f7800002c6900c0"),                        // not a whole OSC message
        replyFrame(R"({"status":"ok"})", "/reply/workspace/XYZ/connect"), // another workspace
        frameOf(OSCMessage{replyAddress, {}}),                            // no argument
        frameOf(OSCMessage{replyAddress, {std::int32_t(1)}}),             // not a text
        replyFrame("not json"),
        replyFrame(R"(["status","ok"])"),
        replyFrame(R"({"status":"ok")"),
    };
    for (const QByteArray& bytes : junk)
        peer.write(bytes);
    // No event marks that something was ignored, so the test can only give the client time and
    // then check that nothing changed.
    test::spin(200);
    EXPECT_TRUE(statuses.empty());
    EXPECT_FALSE(connection->isAuthenticated());
    EXPECT_FALSE(connection->isClosed());

    confirm();
    EXPECT_EQ(statuses, std::vector<std::string>{"Connected to QLab."});
}

TEST_F(QLabConnection, AssemblesAReplySplitOverTwoReads)
{
    openAndLogIn();
    const QByteArray reply = replyFrame(R"({"status":"ok","data":"ok"})");
    peer.write(reply.left(10));
    // Running the event loop between the two writes makes the client read the first 10 bytes
    // alone. They end inside the reply address, so the client has to keep them until the rest and
    // the delimiter arrive.
    test::spin(100);
    EXPECT_FALSE(connection->isAuthenticated());
    peer.write(reply.mid(10));
    ASSERT_TRUE(waitForStatus(1));
    EXPECT_EQ(statuses, std::vector<std::string>{"Connected to QLab."});
}

TEST_F(QLabConnection, SendsWhatWasQueuedBeforeTheConfirmationInOrder)
{
    openAndLogIn();
    // The second argument of send() asks for a "Sent" status. /b passes false, so three queued
    // messages yield only two such statuses, yet all three reach the peer.
    connection->send(OSCMessage{"/a", {std::int32_t(1)}}, true);
    connection->send(OSCMessage{"/b", {2.5f}}, false);
    connection->send(OSCMessage{"/c", {std::string("three")}}, true);
    test::spin(100);
    // Only the login has gone out; nothing else may be written until QLab has confirmed it.
    EXPECT_EQ(peer.messages().size(), 1u);

    confirm();
    ASSERT_TRUE(waitForStatus(3));
    EXPECT_EQ(statuses, (std::vector<std::string>{"Connected to QLab.", "Sent /a", "Sent /c"}));
    ASSERT_TRUE(test::waitUntil([&] { return peer.messages().size() == 4; }));
    const auto messages = peer.messages();
    EXPECT_EQ(messages[1], (OSCMessage{"/a", {std::int32_t(1)}}));
    EXPECT_EQ(messages[2], (OSCMessage{"/b", {2.5f}}));
    EXPECT_EQ(messages[3], (OSCMessage{"/c", {std::string("three")}}));

    // Once confirmed, a send goes straight out.
    connection->send(OSCMessage{"/d", {}}, true);
    ASSERT_TRUE(waitForStatus(4));
    EXPECT_EQ(statuses.back(), "Sent /d");
}

// Covers two limits that share one refusal text: 256 messages waiting for the login, and the size
// of a single packet. Neither refusal closes the connection or disturbs what is already queued.
TEST_F(QLabConnection, RefusesTheMessageAfter256WaitingAndOversizedOnes)
{
    const std::string refusal = "OSC message is too large or the QLab send queue is full.";
    openAndLogIn();
    for (int i = 0; i < 256; ++i)
        connection->send(OSCMessage{"/queued", {std::int32_t(i)}}, false);
    EXPECT_TRUE(statuses.empty());
    connection->send(OSCMessage{"/queued", {std::int32_t(256)}}, true);
    // The refusal is reported from within send(), so no waiting is needed before this check.
    EXPECT_EQ(statuses, std::vector<std::string>{refusal});
    EXPECT_EQ(connection->pendingCount(), 256u);

    confirm();
    // One login plus the 256 queued messages makes 257. The refused one, with argument 256, must
    // not be among them.
    ASSERT_TRUE(test::waitUntil([&] { return peer.messages().size() == 257; }));
    const auto messages = peer.messages();
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(messages[std::size_t(i) + 1], (OSCMessage{"/queued", {std::int32_t(i)}}));

    // OSC packets are whole 4-byte words: 65,504 bytes is the largest under the limit.
    const OSCMessage largest{"/x", {std::string(65'504 - 9, 'a')}};
    const OSCMessage tooLarge{"/x", {std::string(65'508 - 9, 'a')}};
    ASSERT_EQ(largest.packetSize(), 65'504u);
    ASSERT_EQ(tooLarge.packetSize(), 65'508u);
    connection->send(tooLarge, true);
    connection->send(largest, true);
    ASSERT_TRUE(waitForStatus(4));
    // The oversized message was sent first and its refusal precedes "Sent /x", so the list also
    // fixes the order of the reports.
    EXPECT_EQ(statuses, (std::vector<std::string>{refusal, "Connected to QLab.", refusal, "Sent /x"}));
    ASSERT_TRUE(test::waitUntil([&] { return peer.messages().size() == 258; }));
    EXPECT_EQ(peer.messages().back(), largest);
    EXPECT_FALSE(connection->isClosed());
}

// The peer accepts the connection but never answers. Giving up reports once, closes the socket and
// empties the queue, so /dropped is neither sent nor reported although a status was asked for.
TEST_F(QLabConnection, GivesUpWhenTheLoginIsNotConfirmedWithinFourSeconds)
{
    open("secret", QLabOSCConnection::defaultLoginTimeout);
    connection->send(OSCMessage{"/dropped", {}}, true);
    ASSERT_TRUE(test::waitUntil([&] { return peer.messages().size() == 1; }));
    // Waits up to 8 s, since the default of 5 s would leave little room beyond the four-second
    // login timeout.
    ASSERT_TRUE(waitForStatus(1, 8000));
    EXPECT_EQ(statuses, std::vector<std::string>{"QLab did not confirm the OSC passcode."});
    EXPECT_TRUE(connection->isClosed());
    EXPECT_EQ(connection->pendingCount(), 0u);
    ASSERT_TRUE(test::waitUntil([&] { return peer.clientGone(); }));
    EXPECT_EQ(peer.messages().size(), 1u);
}

// The same text is reported whether the stream ends during the login or after it. Only the number
// of statuses differs: one without a login, two when "Connected to QLab." came before.
TEST_F(QLabConnection, ReportsThePeerClosingBeforeOrAfterTheLogin)
{
    for (bool confirmed : {false, true}) {
        FakeQLab fresh;
        std::vector<std::string> seen;
        auto live = std::get<std::unique_ptr<QLabOSCConnection>>(QLabOSCConnection::open(
            "127.0.0.1", fresh.port(), "ABC", "", [&](const std::string& s) { seen.push_back(s); }));
        ASSERT_TRUE(test::waitUntil([&] { return fresh.messages().size() == 1; }));
        if (confirmed) {
            fresh.write(replyFrame(R"({"status":"ok"})"));
            ASSERT_TRUE(test::waitUntil([&] { return live->isAuthenticated(); }));
        }
        fresh.close();
        ASSERT_TRUE(test::waitUntil([&] { return live->isClosed(); })) << confirmed;
        EXPECT_EQ(seen.back(), "QLab closed the OSC connection.") << confirmed;
        EXPECT_EQ(seen.size(), confirmed ? 2u : 1u);
    }

    // A refusal followed at once by the end of the stream is reported as the refusal only.
    open();
    ASSERT_TRUE(test::waitUntil([&] { return peer.messages().size() == 1; }));
    peer.write(replyFrame(R"({"status":"denied"})"));
    peer.close();
    ASSERT_TRUE(waitForStatus(1));
    // Gives the end of the stream time to arrive, so that a second status for it would be noticed.
    test::spin(100);
    EXPECT_EQ(statuses, std::vector<std::string>{"QLab rejected the workspace ID or OSC passcode."});
}

TEST_F(QLabConnection, ReportsAFailedConnectionWithTheNetworkDescription)
{
    // The probe binds a free port and releases it when the lambda returns. Nothing listens there
    // any more, so connecting to it is refused.
    const int closedPort = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return int(probe.serverPort());
    }();
    // open() still succeeds, because the address is well formed. The failure comes later as a
    // status holding the socket's own error text, and it closes the connection.
    auto live = std::get<std::unique_ptr<QLabOSCConnection>>(QLabOSCConnection::open(
        "127.0.0.1", closedPort, "ABC", "", [this](const std::string& s) { statuses.push_back(s); }));
    ASSERT_TRUE(waitForStatus(1));
    EXPECT_EQ(statuses, std::vector<std::string>{"Connection refused"});
    EXPECT_TRUE(live->isClosed());
}

// Checks both sides of the limit on an unfinished frame: 65,507 buffered bytes are tolerated and
// one more closes the connection. The pause keeps the two writes apart, so the first state can be
// observed.
TEST_F(QLabConnection, ClosesOnMoreThan65507BytesWithoutADelimiter)
{
    openAndLogIn();
    peer.write(QByteArray(65'507, 'x'));
    test::spin(200);
    EXPECT_FALSE(connection->isClosed());
    peer.write(QByteArray(1, 'x'));
    ASSERT_TRUE(waitForStatus(1));
    EXPECT_EQ(statuses, std::vector<std::string>{"Invalid QLab OSC reply."});
    EXPECT_TRUE(connection->isClosed());
}

// The frames add up to 100 × 1,001 = 100,100 bytes, well past 65,507, yet the connection stays
// open because each delimiter ends a frame and frees its bytes. Their content is not valid OSC and
// is ignored. The limit still holds after the login, as the last write without a delimiter shows.
TEST_F(QLabConnection, DiscardsFramesAfterTheLoginWithoutGrowing)
{
    openAndLogIn();
    confirm();
    QByteArray frames;
    for (int i = 0; i < 100; ++i)
        frames += QByteArray(1000, 'y') + char(OSCStreamFraming::end);
    peer.write(frames);
    test::spin(300);
    EXPECT_FALSE(connection->isClosed());
    peer.write(QByteArray(65'508, 'z'));
    ASSERT_TRUE(waitForStatus(2));
    EXPECT_EQ(statuses, (std::vector<std::string>{"Connected to QLab.", "Invalid QLab OSC reply."}));
}

// A close asked for by the owner produces no status, unlike one caused by the peer. Closing twice
// is harmless, and a later send() is dropped silently even when it asks for a report.
TEST_F(QLabConnection, CloseIsSilentAndFinal)
{
    openAndLogIn();
    confirm();
    connection->close();
    connection->close();
    connection->send(OSCMessage{"/late", {}}, true);
    ASSERT_TRUE(test::waitUntil([&] { return peer.clientGone(); }));
    test::spin(100);
    EXPECT_EQ(statuses, std::vector<std::string>{"Connected to QLab."});
    EXPECT_EQ(peer.messages().size(), 1u);
}

TEST_F(QLabConnection, ADiscardedConnectionNeverReports)
{
    // Destroyed while the login is pending: its timeout never reports.
    open("", 100ms);
    ASSERT_TRUE(test::waitUntil([&] { return peer.messages().size() == 1; }));
    connection.reset();
    ASSERT_TRUE(test::waitUntil([&] { return peer.clientGone(); }));
    // Runs well past the 100 ms login timeout, so a timer that had survived the connection would
    // have fired by now.
    test::spin(300);
    EXPECT_TRUE(statuses.empty());

    // Destroyed from inside its own status callback, as a controller replacing it would: the
    // queued message is neither written nor reported.
    FakeQLab fresh;
    std::vector<std::string> seen;
    // The callback refers to the variable being initialised here, which works because it runs
    // later from the event loop and not during open(). The reset destroys the connection while its
    // own code is still on the call stack, so that code must not touch its members once the
    // callback returns.
    std::unique_ptr<QLabOSCConnection> live = std::get<std::unique_ptr<QLabOSCConnection>>(
        QLabOSCConnection::open("127.0.0.1", fresh.port(), "ABC", "", [&](const std::string& s) {
            seen.push_back(s);
            live.reset();
        }));
    live->send(OSCMessage{"/after", {}}, true);
    ASSERT_TRUE(test::waitUntil([&] { return fresh.messages().size() == 1; }));
    fresh.write(replyFrame(R"({"status":"ok"})"));
    ASSERT_TRUE(test::waitUntil([&] { return fresh.clientGone(); }));
    test::spin(200);
    EXPECT_EQ(seen, std::vector<std::string>{"Connected to QLab."});
    // Only the login was written; /after was still queued when the connection was destroyed.
    EXPECT_EQ(fresh.messages().size(), 1u);
}

} // namespace
} // namespace tarnwick
