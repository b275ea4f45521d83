// The web view feature: served while the window is shown and the setting is on,
// the Settings tab's state line, and the two settings in settings files.
#include "clock/TimeSource.h"
#include "controller/ClockFeatures.h"
#include "preferences/PreferencesStore.h"
#include "settings/SettingsDocument.h"
#include "web/WebViewServer.h"

#include "EventLoop.h"
#include "TestDay.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

#include <memory>
#include <vector>

using namespace tarnwick;
using test::waitUntil;

namespace {

// Listening on port 0 makes the system pick an unused port. The probe closes when it goes out of
// scope, so the number comes back with nobody listening on it.
quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

// Whether a connection to `address` on `port` is taken.
bool connectTo(QTcpSocket& socket, const QHostAddress& address, quint16 port)
{
    // Connecting runs through the event loop, so the wait ends at either outcome: connected, or
    // back to unconnected, which here means the attempt failed.
    socket.connectToHost(address, port);
    waitUntil([&] {
        return socket.state() == QAbstractSocket::ConnectedState ||
               socket.state() == QAbstractSocket::UnconnectedState;
    });
    return socket.state() == QAbstractSocket::ConnectedState;
}

// Returns the whole answer to one plain HTTP request, or nothing when the connection is not taken.
// Callers rely on the empty result to tell that the port is closed.
QByteArray get(quint16 port)
{
    QTcpSocket socket;
    if (!connectTo(socket, QHostAddress::LocalHost, port)) return {};
    socket.write("GET / HTTP/1.1\r\nHost: clock\r\n\r\n");
    QByteArray answer;
    // The request carries no length to read up to, so the end of the answer is the server closing
    // the connection. The last readAll picks up bytes that arrived together with the close.
    waitUntil([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    return answer + socket.readAll();
}

// The features on preferences whose web view port is free.
class WebViewOnAFreePort : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the port reaches the store after
    // `features` exists but before a test shows the window or turns the web view on.
    WebViewOnAFreePort() { store.setValue(QStringLiteral("webViewPort"), qint64(port)); }

    // Members are built in this order: `features` is made from the store and the time source, so
    // it has to stay below both of them.
    MemoryStore store;
    ManualTimeSource time{test::t0, test::wallAt(32'400)};
    const quint16 port = freeTcpPort();
    ClockFeatures features{store, time};
};

} // namespace

// One continuous story: each step starts from the state the previous one left, so moving or
// dropping a step changes what the later checks mean.
TEST_F(WebViewOnAFreePort, ServesWhileShownAndOnAndSaysWhereOrWhyNot)
{
    EXPECT_FALSE(features.web.enabled()); // off unless turned on
    features.hub.viewAppeared();
    EXPECT_FALSE(features.web.serving());
    EXPECT_EQ(features.web.status(), QString());

    features.web.setEnabled(true);
    ASSERT_TRUE(features.web.serving());
    EXPECT_TRUE(features.web.status().startsWith(QStringLiteral("Serving the clock at http://")));
    // Only the start and the end of the address are compared, because the host between them
    // depends on the computer running the test.
    EXPECT_TRUE(features.web.status().endsWith(QStringLiteral(":%1/").arg(port)));
    EXPECT_TRUE(get(port).startsWith("HTTP/1.1 200 OK"));

    // Port 0 again gives a free port, but this listener stays open to the end of the test, so the
    // web view cannot have it.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::Any, 0));
    features.web.setPort(occupant.serverPort());
    EXPECT_FALSE(features.web.serving());
    EXPECT_EQ(features.web.status(),
              QStringLiteral("Port %1 is in use by another program; choose another port.")
                  .arg(occupant.serverPort()));
    // The port is kept wider than 16 bits up to the check: cut down to a quint16, 70000 would
    // become 70000 - 65536 = 4464, a valid port, and the message could not name 70000.
    features.web.setPort(70'000);
    EXPECT_EQ(features.web.status(),
              QStringLiteral("Port 70000 is not a TCP port; choose one from 1 to 65535."));

    // Going back to the first port works only if the earlier move away from it released it.
    features.web.setPort(port);
    ASSERT_TRUE(features.web.serving());
    features.hub.viewDisappeared(); // the window closes: nothing is served
    EXPECT_FALSE(features.web.serving());
    EXPECT_TRUE(get(port).isEmpty());
    // Closing the window stopped the server but left the setting on, so showing it again is enough
    // to serve.
    features.hub.viewAppeared();
    EXPECT_TRUE(features.web.serving());
    features.web.setEnabled(false);
    EXPECT_FALSE(features.web.serving());
    EXPECT_EQ(features.web.status(), QString());

    // A settings file that turns it on serves at once.
    ASSERT_TRUE(features.files.save());
    SettingsDocument d = *features.files.exported();
    d.webViewEnabled = true;
    features.files.load(d);
    ASSERT_TRUE(features.web.serving());

    // Loading a file that names what is already in force keeps the viewers connected.
    QWebSocket viewer;
    viewer.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/clock").arg(port)));
    // The two ends finish the handshake at different moments, so both are waited for before the
    // reload is tried.
    ASSERT_TRUE(waitUntil([&] {
        return features.web.server()->viewerCount() == 1 && viewer.state() == QAbstractSocket::ConnectedState;
    }));
    // A server restarted by this load would have lost its viewer, and the count asked of it
    // afterwards would no longer be 1.
    features.files.load(d);
    EXPECT_EQ(viewer.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(features.web.server()->viewerCount(), 1);
}

TEST(WebView, SettingsFilesCarryTheWebViewOnlyWhenItDiffersFromTheDefaults)
{
    MemoryStore store;
    ManualTimeSource time{test::t0, test::wallAt(32'400)};
    ClockFeatures features(store, time);
    ASSERT_TRUE(features.files.save());
    // Both keys, webViewEnabled and webViewPort, begin with this text, so one search rules out
    // both.
    EXPECT_EQ(features.files.exported()->encode().find("webView"), std::string::npos);

    // Written straight to the store, not through the web view: save has to pick the values up from
    // there.
    store.setValue(QStringLiteral("webViewEnabled"), true);
    store.setValue(QStringLiteral("webViewPort"), qint64(9090));
    ASSERT_TRUE(features.files.save());
    EXPECT_EQ(features.files.exported()->webViewEnabled, true);
    EXPECT_EQ(features.files.exported()->webViewPort, 9090);
    // A stored port that is no port (a hand edit) stays out of the file, which must load again.
    store.setValue(QStringLiteral("webViewPort"), qint64(0));
    // Decoding refuses port 0, so a file that carried it could not be loaded back.
    ASSERT_TRUE(features.files.save());
    EXPECT_FALSE(features.files.exported()->webViewPort.has_value());

    SettingsDocument d = *features.files.exported();
    d.webViewEnabled = false;
    d.webViewPort = 8181;
    features.files.load(d);
    EXPECT_FALSE(features.web.enabled());
    EXPECT_EQ(features.web.port(), 8181);
    // An empty optional means the file says nothing about the setting. That differs from false or
    // a default port, which would overwrite what is in force.
    d.webViewEnabled.reset();
    d.webViewPort.reset();
    features.files.load(d); // absent: left as they are
    EXPECT_EQ(features.web.port(), 8181);
}

TEST(WebView, ASettingsFileWithAWebViewPortThatIsNoPortIsRefused)
{
    // Left without its closing brace so that each case can append further keys; `decodes` adds the
    // brace.
    const std::string base =
        R"({"version":1,"color":[1,1,1],"hands":"Classic","ticks":"All","numerals":"Arabic",)"
        R"("isLive":true,"startingTime":0,"speed":1,"direction":"Forward","stopEnabled":false,)"
        R"("stopTime":0)";
    const auto decodes = [&](const std::string& extra) {
        return std::holds_alternative<SettingsDocument>(SettingsDocument::decode(base + extra + "}"));
    };
    // The base must decode by itself, otherwise the refusals below could come from a mistake in it
    // and prove nothing about the web view keys.
    EXPECT_TRUE(decodes(""));
    // The ends of the range, 1 and 65535, are taken and their outer neighbours, 0 and 65536,
    // refused. A fraction is refused rather than rounded.
    EXPECT_TRUE(decodes(R"(,"webViewEnabled":true,"webViewPort":1)"));
    EXPECT_TRUE(decodes(R"(,"webViewPort":65535)"));
    EXPECT_FALSE(decodes(R"(,"webViewPort":0)"));
    EXPECT_FALSE(decodes(R"(,"webViewPort":65536)"));
    EXPECT_FALSE(decodes(R"(,"webViewPort":8080.5)"));
    EXPECT_FALSE(decodes(R"(,"webViewEnabled":"yes")"));
    EXPECT_TRUE(decodes(R"(,"webViewEnabled":null)"));
}

namespace {

// Sends no request: a completed connection already shows that something listens on that address
// and port.
bool answers(const QHostAddress& address, quint16 port)
{
    QTcpSocket socket;
    return connectTo(socket, address, port);
}

} // namespace

TEST_F(WebViewOnAFreePort, ListensWhereItIsToldAndSaysSo)
{
    std::vector<QString> said;
    QObject::connect(&features.web, &WebView::statusChanged, [&](const QString& s) { said.push_back(s); });
    features.hub.viewAppeared();
    features.web.setEnabled(true);
    const QHostAddress loopback(QStringLiteral("127.0.0.1")), other(QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(answers(other, port)); // every network, by default
    EXPECT_FALSE(features.web.asksForAddress());

    // The last two fields say which of the two local addresses must take a connection. With both
    // false, nothing may be served at all.
    struct Case {
        const char* what;
        WebListen where;
        QString address;
        QString status;
        bool onLoopback, onOther;
    };
    const Case cases[] = {
        {"this computer only",
         WebListen::thisComputer,
         {},
         QStringLiteral("Serving the clock at http://localhost:%1/").arg(port),
         true,
         false},
        {"one address", WebListen::oneAddress, QStringLiteral(" 127.0.0.2 "),
         QStringLiteral("Serving the clock at http://127.0.0.2:%1/").arg(port), false, true},
        {"an address of another computer", WebListen::oneAddress, QStringLiteral("192.0.2.7"),
         QStringLiteral("192.0.2.7 is not an address of this computer; choose another address."), false,
         false},
        {"no address at all", WebListen::oneAddress, QStringLiteral("stage-left"),
         QStringLiteral("stage-left is not an IP address; type one such as 192.168.1.20."), false, false},
        {"an empty address", WebListen::oneAddress, QString(),
         QStringLiteral("Type the address of this computer to serve the clock on."), false, false},
    };
    for (const Case& c : cases) {
        // Between these two calls the new mode is paired with the previous case's address, so the
        // checks wait until both are set and look only at the last status announced.
        features.web.setListen(c.where);
        features.web.setAddress(c.address);
        EXPECT_EQ(features.web.status(), c.status) << c.what;
        EXPECT_EQ(features.web.serving(), c.onLoopback || c.onOther) << c.what;
        EXPECT_EQ(answers(loopback, port), c.onLoopback) << c.what;
        EXPECT_EQ(answers(other, port), c.onOther) << c.what;
        EXPECT_EQ(said.back(), c.status) << c.what;
    }
    // The table ends in oneAddress mode, the one that needs an address typed in, even though that
    // address is empty.
    EXPECT_TRUE(features.web.asksForAddress());
}

// Here the settings are stored before the features are built, so they start out turned on and
// pointed at a port that is taken. The occupant is held by pointer so that it can be closed
// halfway through.
TEST(WebView, APortAnotherProgramHoldsIsTriedAgainUntilItIsFree)
{
    MemoryStore store;
    ManualTimeSource time{test::t0, test::wallAt(32'400)};
    auto occupant = std::make_unique<QTcpServer>();
    ASSERT_TRUE(occupant->listen(QHostAddress::Any, 0));
    const quint16 port = occupant->serverPort();
    store.setValue(QStringLiteral("webViewPort"), qint64(port));
    store.setValue(QStringLiteral("webViewEnabled"), true);
    ClockFeatures features(store, time);
    features.hub.viewAppeared();
    EXPECT_FALSE(features.web.serving());
    EXPECT_EQ(features.web.status(),
              QStringLiteral("Port %1 is in use by another program; choose another port.").arg(port));
    occupant.reset(); // the other program lets it go
    // No setter is called after the port is released, so only the web view's own repeated attempts
    // can make this true.
    ASSERT_TRUE(waitUntil([&] { return features.web.serving(); }, 8000));
    EXPECT_TRUE(features.web.status().startsWith(QStringLiteral("Serving the clock at http://")));
    EXPECT_TRUE(get(port).startsWith("HTTP/1.1 200 OK"));
}
