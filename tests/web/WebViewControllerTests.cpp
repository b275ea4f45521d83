// The web view as the controller runs it: served while the window is shown and the setting is on,
// the Settings tab's state line, and the two settings in settings files.
#include "clock/TimeSource.h"
#include "controller/ClockController.h"
#include "preferences/PreferencesStore.h"
#include "settings/SettingsDocument.h"
#include "web/WebViewServer.h"

#include "EventLoop.h"
#include "TestDay.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

using namespace tarnwick;
using test::waitUntil;

namespace {

// The probe closes when it goes out of scope, so the port is free again by the time the caller
// uses it. If listening fails, the result is 0.
quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

// Returns the whole response, or nothing when the connection is refused, which the test below
// takes as proof that no one is listening.
QByteArray get(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    waitUntil([&] {
        return socket.state() == QAbstractSocket::ConnectedState ||
               socket.state() == QAbstractSocket::UnconnectedState;
    });
    if (socket.state() != QAbstractSocket::ConnectedState) return {};
    socket.write("GET / HTTP/1.1\r\nHost: clock\r\n\r\n");
    QByteArray answer;
    // The end of the answer is known by the server closing the connection, not by its stated
    // length; the last read collects what arrived together with the close.
    waitUntil([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    return answer + socket.readAll();
}

} // namespace

TEST(WebViewController, ServesWhileShownAndOnAndSaysWhereOrWhyNot)
{
    MemoryStore store;
    ManualTimeSource time{test::t0, test::wallAt(32'400)};
    const quint16 port = freeTcpPort();
    // Stored before the controller is made, and without the enabling setting, so the port alone
    // must not start anything.
    store.setValue(QStringLiteral("webViewPort"), qint64(port));
    ClockController controller(store, time);
    EXPECT_FALSE(controller.webViewEnabled()); // off unless turned on
    // Being shown is one of two conditions; with the setting still off there is no server and no
    // status text.
    controller.viewAppeared();
    EXPECT_FALSE(controller.webViewServing());
    EXPECT_EQ(controller.webViewStatus(), QString());

    controller.setWebViewEnabled(true);
    // Checked straight after the call: the server listens before the setter returns.
    ASSERT_TRUE(controller.webViewServing());
    EXPECT_TRUE(controller.webViewStatus().startsWith(QStringLiteral("Serving the clock at http://")));
    EXPECT_TRUE(controller.webViewStatus().endsWith(QStringLiteral(":%1/").arg(port)));
    EXPECT_TRUE(get(port).startsWith("HTTP/1.1 200 OK"));

    // Holds a second port for the rest of the test, so moving the web view there has to fail.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::Any, 0));
    controller.setWebViewPort(occupant.serverPort());
    // The old port is not kept as a fallback: after a failed move nothing is served, and the
    // status gives the reason.
    EXPECT_FALSE(controller.webViewServing());
    EXPECT_EQ(controller.webViewStatus(),
              QStringLiteral("Port %1 is in use by another program; choose another port.")
                  .arg(occupant.serverPort()));
    // The port has to be carried in a type wider than 16 bits, where 70000 would wrap to 4464 and
    // pass for a real port.
    controller.setWebViewPort(70'000);
    EXPECT_EQ(controller.webViewStatus(),
              QStringLiteral("Port 70000 is not a TCP port; choose one from 1 to 65535."));

    // A good port is enough to recover; the setting stayed on through both failures.
    controller.setWebViewPort(port);
    ASSERT_TRUE(controller.webViewServing());
    controller.viewDisappeared(); // the window closes: nothing is served
    EXPECT_FALSE(controller.webViewServing());
    EXPECT_TRUE(get(port).isEmpty());
    // The setting outlives the window being closed, so showing it again serves again on the same
    // port.
    controller.viewAppeared();
    EXPECT_TRUE(controller.webViewServing());
    controller.setWebViewEnabled(false);
    EXPECT_FALSE(controller.webViewServing());
    EXPECT_EQ(controller.webViewStatus(), QString());

    // A settings file that turns it on serves at once.
    ASSERT_TRUE(controller.save());
    // The save comes first, because the document read here is taken from what was saved; changing
    // one field leaves the rest as they are in force.
    SettingsDocument d = *controller.exportedSettings();
    d.webViewEnabled = true;
    controller.load(d);
    ASSERT_TRUE(controller.webViewServing());

    // Loading a file that names what is already in force keeps the viewers connected.
    QWebSocket viewer;
    viewer.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/clock").arg(port)));
    // Both ends are awaited, since the client and the server learn of the connection at different
    // moments.
    ASSERT_TRUE(waitUntil([&] {
        return controller.webViewServer()->viewerCount() == 1 &&
               viewer.state() == QAbstractSocket::ConnectedState;
    }));
    controller.load(d);
    EXPECT_EQ(viewer.state(), QAbstractSocket::ConnectedState);
    // A server started afresh would begin with no viewers, so a count of 1 straight after loading
    // shows that the old one was left running.
    EXPECT_EQ(controller.webViewServer()->viewerCount(), 1);
}

TEST(WebViewController, SettingsFilesCarryTheWebViewOnlyWhenItDiffersFromTheDefaults)
{
    MemoryStore store;
    ManualTimeSource time{test::t0, test::wallAt(32'400)};
    ClockController controller(store, time);
    ASSERT_TRUE(controller.save());
    // The common start of both keys is searched for, so neither may appear while the settings are
    // at their defaults.
    EXPECT_EQ(controller.exportedSettings()->encode().find("webView"), std::string::npos);

    // Written to the store directly, past the controller's setters; saving has to pick the values
    // up from there.
    store.setValue(QStringLiteral("webViewEnabled"), true);
    store.setValue(QStringLiteral("webViewPort"), qint64(9090));
    ASSERT_TRUE(controller.save());
    EXPECT_EQ(controller.exportedSettings()->webViewEnabled, true);
    EXPECT_EQ(controller.exportedSettings()->webViewPort, 9090);
    // A stored port that is no port (a hand edit) stays out of the file, which must load again.
    store.setValue(QStringLiteral("webViewPort"), qint64(0));
    ASSERT_TRUE(controller.save());
    EXPECT_FALSE(controller.exportedSettings()->webViewPort.has_value());

    SettingsDocument d = *controller.exportedSettings();
    d.webViewEnabled = false;
    d.webViewPort = 8181;
    controller.load(d);
    EXPECT_FALSE(controller.webViewEnabled());
    EXPECT_EQ(controller.webViewPort(), 8181);
    // An absent field differs from false or 0: it asks for no change, so the port loaded just
    // before must remain.
    d.webViewEnabled.reset();
    d.webViewPort.reset();
    controller.load(d); // absent: left as they are
    EXPECT_EQ(controller.webViewPort(), 8181);
}

TEST(WebViewController, ASettingsFileWithAWebViewPortThatIsNoPortIsRefused)
{
    // The closing brace is left off so that further members can be added; each addition starts
    // with its own comma.
    const std::string base =
        R"({"version":1,"color":[1,1,1],"hands":"Classic","ticks":"All","numerals":"Arabic",)"
        R"("isLive":true,"startingTime":0,"speed":1,"direction":"Forward","stopEnabled":false,)"
        R"("stopTime":0)";
    // Decoding gives either a document or an error, and only which of the two it is matters here.
    const auto decodes = [&](const std::string& extra) {
        return std::holds_alternative<SettingsDocument>(SettingsDocument::decode(base + extra + "}"));
    };
    EXPECT_TRUE(decodes(""));
    EXPECT_TRUE(decodes(R"(,"webViewEnabled":true,"webViewPort":1)"));
    EXPECT_TRUE(decodes(R"(,"webViewPort":65535)"));
    // 0 and 65536 lie just outside the accepted range, whose ends, 1 and 65535, pass above.
    EXPECT_FALSE(decodes(R"(,"webViewPort":0)"));
    EXPECT_FALSE(decodes(R"(,"webViewPort":65536)"));
    EXPECT_FALSE(decodes(R"(,"webViewPort":8080.5)"));
    EXPECT_FALSE(decodes(R"(,"webViewEnabled":"yes")"));
    // A null is let through where a value of the wrong type is refused.
    EXPECT_TRUE(decodes(R"(,"webViewEnabled":null)"));
}
