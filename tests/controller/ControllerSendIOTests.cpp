// The generic destination's send status through the controller, on real sockets: what the
// operator reads after a custom message, an event, a host name that cannot be resolved and a
// send the network does not complete in time.
#include "ControllerTests.h"

#include "EventLoop.h"

#include <QHostInfo>
#include <QNetworkDatagram>

#include <cerrno>
#include <cstring>

namespace tarnwick::controllertest {
namespace {

using SendStatus = ControllerTest;

std::optional<OSCMessage> nextMessage(QUdpSocket& socket)
{
    if (!test::waitUntil([&] { return socket.hasPendingDatagrams(); })) return std::nullopt;
    const QByteArray data = socket.receiveDatagram().data();
    return OSCMessage::fromPacket(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size())));
}

TEST_F(SendStatus, GenericSendsReportWhatBecameOfThem)
{
    start(32'400);
    enableSending();

    // A custom message: it arrives, and the status names its address.
    f->osc.setMessageText(QStringLiteral("/cue/12/start 1"));
    f->osc.sendCustomMessage();
    EXPECT_EQ(nextMessage(sink), (OSCMessage{"/cue/12/start", {std::int32_t(1)}}));
    ASSERT_TRUE(test::waitUntil([&] { return f->osc.sendStatus().has_value(); }));
    EXPECT_EQ(f->osc.sendStatus(), QStringLiteral("Sent /cue/12/start"));

    // An event through a host name: it arrives, and its success is never shown.
    f->osc.setDestinationHost(QStringLiteral("localhost"));
    ASSERT_EQ(f->osc.sendStatus(), std::nullopt);
    c->setMode(false);
    EXPECT_EQ(nextMessage(sink),
              (OSCMessage{"/clock/event", {std::string("started"), std::string("09:00:00")}}));
    test::spin(50);
    EXPECT_EQ(f->osc.sendStatus(), std::nullopt);

    // A name that cannot be resolved: the resolver's own words. (One the resolver refuses
    // without asking a name server, so the test sends nothing beyond this machine.)
    const QString unresolvable = QStringLiteral("stage..left");
    f->osc.setDestinationHost(unresolvable);
    f->osc.sendCustomMessage();
    ASSERT_TRUE(test::waitUntil([&] { return f->osc.sendStatus().has_value(); }, 10'000));
    const QString resolverSays = QHostInfo::fromName(unresolvable).errorString();
    EXPECT_FALSE(resolverSays.isEmpty());
    EXPECT_EQ(f->osc.sendStatus(), resolverSays);

    // The network does not finish in time (a destination change makes the name be looked up
    // afresh, and no lookup answers within no time at all): the timeout's description, and
    // nothing arrives, not even once the lookup has answered.
    f->osc.setDestinationHost(QStringLiteral("localhost"));
    f->osc.setSendTimeout(std::chrono::milliseconds(0));
    f->osc.sendCustomMessage();
    ASSERT_TRUE(test::waitUntil([&] { return f->osc.sendStatus().has_value(); }));
    EXPECT_EQ(f->osc.sendStatus(), QString::fromLocal8Bit(std::strerror(ETIMEDOUT)));
    test::spin(300);
    EXPECT_FALSE(sink.hasPendingDatagrams());
}

// The link keeps its send settings between sends: each change must reach the very next send,
// also one made by a view reacting to a send while it is under way.
TEST_F(SendStatus, EachSendGoesWhereTheSettingsSayThen)
{
    start(32'400);
    enableSending();
    QUdpSocket second;
    ASSERT_TRUE(second.bind(QHostAddress::LocalHost, 0));
    const auto sendCue = [&](const char* text) {
        f->osc.setMessageText(QString::fromUtf8(text));
        f->osc.sendCustomMessage();
    };

    sendCue("/cue/1");
    EXPECT_EQ(nextMessage(sink), (OSCMessage{"/cue/1", {}}));
    f->osc.setDestinationPort(QString::number(second.localPort()));
    sendCue("/cue/2");
    EXPECT_EQ(nextMessage(second), (OSCMessage{"/cue/2", {}}));

    f->osc.setSendEnabled(false);
    sendCue("/cue/3");
    f->osc.setSendEnabled(true);
    sendCue("/cue/4");
    EXPECT_EQ(nextMessage(second), (OSCMessage{"/cue/4", {}})) << "nothing sent while sending was off";

    // A view that moves the destination back when it hears of a send: this one still goes
    // where it was going, the next one goes to the first socket.
    const auto moveBack = QObject::connect(&f->osc, &OSCLink::messageSent, [&] {
        f->osc.setDestinationPort(QString::number(sink.localPort()));
    });
    sendCue("/cue/5");
    QObject::disconnect(moveBack);
    EXPECT_EQ(nextMessage(second), (OSCMessage{"/cue/5", {}}));
    sendCue("/cue/6");
    EXPECT_EQ(nextMessage(sink), (OSCMessage{"/cue/6", {}}));
    test::spin(50);
    EXPECT_FALSE(sink.hasPendingDatagrams());
    EXPECT_FALSE(second.hasPendingDatagrams());
}

} // namespace
} // namespace tarnwick::controllertest
