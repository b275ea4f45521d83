// The controller on real loopback sockets: the listener's lifecycle and its statuses, a command
// from liblo's oscsend, events read by liblo's oscdump, and a QLab destination played by a
// small fake peer that speaks SLIP-framed OSC.
#include "ControllerTests.h"

#include "EventLoop.h"
#include "Loopback.h"
#include "osc/OSCStreamFraming.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

namespace tarnwick::controllertest {
namespace {

// Runs the controller's OSC link against real sockets, so most results arrive only while the event
// loop runs; the tests wait for them with test::waitUntil instead of checking straight after the
// call.
class Listener : public ControllerTest {
protected:
    // Every listen status shown, in order, without repeats.
    std::vector<QString> statuses;

    // Reads the status each time the controller signals a change, so the status in force when this
    // is called is not recorded. It connects to the controller that c points at now, so call it
    // after start().
    void watchStatus()
    {
        QObject::connect(c, &ClockController::changed, [this] {
            if (statuses.empty() || statuses.back() != f->osc.listenStatus())
                statuses.push_back(f->osc.listenStatus());
        });
    }

    // Runs until the current status equals the text, so statuses passed on the way do not end the
    // wait. A false result means the wait gave up.
    bool waitForStatus(const QString& status)
    {
        return test::waitUntil([&] { return f->osc.listenStatus() == status; });
    }
};

TEST_F(Listener, StartsAfterTheTypingSettlesAndStopsWhenSwitchedOff)
{
    start(32'400);
    watchStatus();
    EXPECT_EQ(f->osc.listenStatus(), "Receiving off");
    const QString port = QString::number(test::freeUdpPort());
    f->osc.setReceiveEnabled(true);
    // Types the port one character at a time: 54321 would arrive as 5, 54, 543, 5432 and 54321,
    // and most of those prefixes are valid ports themselves.
    for (qsizetype n = 1; n <= port.size(); ++n)
        f->osc.setListenPort(port.left(n)); // each keystroke cancels the pending start
    // Checked before the event loop has run, which shows that the start is deferred and not done
    // inside the setters.
    EXPECT_EQ(f->osc.listenStatus(), "Starting receiver…");
    ASSERT_TRUE(waitForStatus(QStringLiteral("Listening on UDP port ") + port));
    // The prefixes never reach a listening status, and the restarts between keystrokes collapse
    // into a single entry because watchStatus() drops repeats.
    EXPECT_EQ(statuses, (std::vector<QString>{"Starting receiver…", "Listening on UDP port " + port}));

    QUdpSocket sender;
    const auto datagram = packet("/clock/mode/playback");
    sender.writeDatagram(reinterpret_cast<const char*>(datagram.data()), qint64(datagram.size()),
                         QHostAddress::LocalHost, quint16(port.toInt()));
    ASSERT_TRUE(test::waitUntil([&] { return !c->clock().isLive(); }));
    EXPECT_EQ(f->osc.lastReceived(), "Received /clock/mode/playback");

    // Nothing waits between this call and the bind below, so switching off has to close the socket
    // before it returns.
    f->osc.setReceiveEnabled(false);
    EXPECT_EQ(f->osc.listenStatus(), "Receiving off");
    QUdpSocket rebind; // the socket is closed: the port is free again
    EXPECT_TRUE(rebind.bind(QHostAddress::AnyIPv4, quint16(port.toInt())));
}

TEST_F(Listener, PortsThatCannotBeListenedOn)
{
    // Stays in scope for the whole loop; if it were destroyed earlier, the port would be free and
    // the last case would listen successfully.
    QUdpSocket taken;
    ASSERT_TRUE(taken.bind(QHostAddress::AnyIPv4, 0));
    const QString inUse = QString::number(taken.localPort());
    struct Case {
        QString port;
        QString status;
    };
    const Case cases[] = {
        {QStringLiteral(" 9000"), QStringLiteral("Enter a port from 1 to 65535.")},
        {QStringLiteral("70000"), QStringLiteral("Enter a port from 1 to 65535.")},
        {QStringLiteral("0"), QStringLiteral("Enter a port from 1 to 65535.")},
        {QStringLiteral(""), QStringLiteral("Enter a port from 1 to 65535.")},
        {inUse, QStringLiteral("UDP port %1 is in use by another program; choose another port.").arg(inUse)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.port.toStdString());
        start(32'400);
        f->osc.setListenPort(k.port);
        f->osc.setReceiveEnabled(true);
        // Even an unusable port shows this status first, because the text is judged only when the
        // deferred start runs. The final status therefore needs a wait.
        EXPECT_EQ(f->osc.listenStatus(), "Starting receiver…");
        EXPECT_TRUE(waitForStatus(k.status)) << f->osc.listenStatus().toStdString();
        f->osc.setReceiveEnabled(false);
    }
}

TEST_F(Listener, OscsendChangesTheClock)
{
    start(32'400);
    const QString port = QString::number(test::freeUdpPort());
    f->osc.setListenPort(port);
    f->osc.setReceiveEnabled(true);
    ASSERT_TRUE(waitForStatus(QStringLiteral("Listening on UDP port ") + port));
    const QString oscsend = test::outsideTool("oscsend");
    ASSERT_FALSE(oscsend.isEmpty());
    // QProcess::execute blocks until the tool exits and returns its exit code, so 0 also proves
    // that it could be started. The datagram stays in the socket's buffer until the wait below
    // runs the event loop.
    ASSERT_EQ(QProcess::execute(oscsend, {"127.0.0.1", port, "/clock/mode/playback"}), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !c->clock().isLive(); }));
    EXPECT_EQ(events, (Events{{Event::started, 32'400}}));
    // The type tags "is" announce an int32 and a string, so 20 travels as a number and the time as
    // text.
    ASSERT_EQ(QProcess::execute(oscsend, {"127.0.0.1", port, "/clock/catchup", "is", "20", "09:15:00"}), 0);
    ASSERT_TRUE(test::waitUntil([&] { return c->clock().catchupTarget.has_value(); }));
    // 09:15:00 is 9 × 3600 + 15 × 60 = 33'300 seconds after midnight.
    EXPECT_EQ(*c->clock().catchupTarget, 33'300);
    EXPECT_EQ(f->osc.lastReceived(), "Received /clock/catchup 20 09:15:00");
}

TEST_F(Listener, OscdumpReadsTheEvents)
{
    const int port = test::freeUdpPort();
    start(32'400);
    f->osc.setDestinationPort(QString::number(port));
    f->osc.setSendEnabled(true);
    // Start playback again and again until oscdump prints a line.
    const auto line = test::firstOscdumpLine(port, [&] {
        c->setMode(true);
        c->setMode(false);
    });
    ASSERT_TRUE(line);
    const QByteArray firstLine = *line;
    // Only the end is compared because oscdump prints a time tag in front of the address.
    EXPECT_TRUE(firstLine.endsWith(R"( /clock/event ss "started" "09:00:00")")) << firstLine.toStdString();
    EXPECT_EQ(f->osc.sendStatus(), std::nullopt); // events never report success
}

// A QLab peer on loopback: accepts connections and keeps every decoded message of each.
class FakeQLab {
public:
    FakeQLab()
    {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        // The handler captures the index of the connection's buffer and not a reference to it,
        // since raw_ may move its elements when a later connection is added. The server owns the
        // sockets, so peers_ holds plain pointers.
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* peer = server_.nextPendingConnection();
            const std::size_t index = raw_.size();
            raw_.emplace_back();
            peers_.push_back(peer);
            QObject::connect(peer, &QTcpSocket::readyRead,
                             [this, peer, index] { raw_[index] += peer->readAll(); });
        });
    }

    int port() const { return server_.serverPort(); }
    // Closed connections stay in the list, so this counts every connection ever accepted and
    // indexes stay valid.
    std::size_t connections() const { return peers_.size(); }
    // disconnectFromHost() sends pending data before it closes, so a reply written just before
    // still goes out.
    void close(std::size_t connection) { peers_.at(connection)->disconnectFromHost(); }

    // Decodes the connection's whole buffer again on each call. The index must be below
    // connections(), because at() throws otherwise; the waits below test the count first for that
    // reason.
    std::vector<std::string> messages(std::size_t connection) const
    {
        std::vector<std::string> out;
        for (const QByteArray& frame : raw_.at(connection).split(char(OSCStreamFraming::end))) {
            // SLIP may put an END byte both before and after a packet, which leaves empty pieces
            // after the split.
            if (frame.isEmpty()) continue;
            const auto bytes = OSCStreamFraming::packet(
                {reinterpret_cast<const std::uint8_t*>(frame.data()), std::size_t(frame.size())});
            const auto message = bytes ? OSCMessage::fromPacket(*bytes) : std::nullopt;
            EXPECT_TRUE(message.has_value());
            if (message) out.push_back(line(*message));
        }
        return out;
    }

    // Sends the JSON text as the only argument of the reply. The address is fixed to workspace
    // ABC, so a test that uses this has to set that workspace.
    void reply(std::size_t connection, const std::string& json)
    {
        const auto frame =
            OSCStreamFraming::frame(OSCMessage{"/reply/workspace/ABC/connect", {json}}.packet());
        peers_.at(connection)->write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
        peers_.at(connection)->flush();
    }

private:
    QTcpServer server_;
    std::vector<QTcpSocket*> peers_;
    std::vector<QByteArray> raw_;
};

TEST_F(Listener, QLabDestinationLogsInAndAfterARejectionWaitsForNewSettings)
{
    FakeQLab qlab;
    start(32'400);
    f->osc.setDestinationType(OSCDestinationType::qlab);
    f->osc.setDestinationPort(QString::number(qlab.port()));
    f->osc.setQlabWorkspace(QStringLiteral("ABC"));
    f->osc.setQlabPasscode(QStringLiteral("1234"));
    f->osc.setSendEnabled(true);

    c->setMode(false); // started
    // Only the login has been sent at this point; the started event is held back until the reply
    // accepts it.
    ASSERT_TRUE(test::waitUntil([&] { return qlab.connections() == 1 && !qlab.messages(0).empty(); }));
    EXPECT_EQ(qlab.messages(0), std::vector<std::string>{"/workspace/ABC/connect 1234"});
    qlab.reply(0, R"({"status":"ok","data":"ok"})");
    ASSERT_TRUE(test::waitUntil([&] { return qlab.messages(0).size() == 2; }));
    EXPECT_EQ(qlab.messages(0)[1], "/clock/event started 09:00:00");

    // Still open: the next message goes down the same connection.
    f->osc.setMessageText(QStringLiteral("/cue/1/start"));
    f->osc.sendCustomMessage();
    ASSERT_TRUE(test::waitUntil([&] { return qlab.messages(0).size() == 3; }));
    EXPECT_EQ(qlab.messages(0)[2], "/cue/1/start");
    EXPECT_EQ(qlab.connections(), 1u);

    // A new passcode: a fresh connection, which QLab rejects.
    f->osc.setQlabPasscode(QStringLiteral("9999"));
    EXPECT_EQ(f->osc.sendStatus(), std::nullopt);
    f->osc.sendCustomMessage();
    ASSERT_TRUE(test::waitUntil([&] { return qlab.connections() == 2 && !qlab.messages(1).empty(); }));
    qlab.reply(1, R"({"status":"denied"})");
    const QString rejected = QStringLiteral("QLab rejected the workspace ID or OSC passcode.");
    ASSERT_TRUE(test::waitUntil([&] { return f->osc.sendStatus() == rejected; }));
    f->osc.sendCustomMessage(); // dropped: no reconnection, the rejection stays shown
    // Gives a wrongly attempted reconnection time to show up, as there is no change to wait for
    // here.
    test::spin(200);
    EXPECT_EQ(qlab.connections(), 2u);
    // Just the login: neither custom message was sent to a peer that refused it.
    EXPECT_EQ(qlab.messages(1), std::vector<std::string>{"/workspace/ABC/connect 9999"});
    EXPECT_EQ(f->osc.sendStatus(), rejected);

    f->osc.setQlabPasscode(QStringLiteral("1234"));
    EXPECT_EQ(f->osc.sendStatus(), std::nullopt);
    f->osc.sendCustomMessage();
    ASSERT_TRUE(test::waitUntil([&] { return qlab.connections() == 3 && !qlab.messages(2).empty(); }));
    EXPECT_EQ(qlab.messages(2), std::vector<std::string>{"/workspace/ABC/connect 1234"});

    // A connection that QLab closed for any other reason is replaced by the next send.
    qlab.reply(2, R"({"status":"ok"})");
    qlab.close(2);
    ASSERT_TRUE(test::waitUntil([&] { return f->osc.sendStatus() == "QLab closed the OSC connection."; }));
    // No setting has changed since the close, yet this send reconnects and logs in again; after a
    // rejection the same call does nothing.
    f->osc.sendCustomMessage();
    ASSERT_TRUE(test::waitUntil([&] { return qlab.connections() == 4 && !qlab.messages(3).empty(); }));
    EXPECT_EQ(qlab.messages(3), std::vector<std::string>{"/workspace/ABC/connect 1234"});
}

} // namespace
} // namespace tarnwick::controllertest
