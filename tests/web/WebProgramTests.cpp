// The real program serves the web view: headless, with the web view on in its preferences and a
// show loaded from a settings file, a browser's request gets the page with the show time in it and
// its socket follows the clock; the program still ends cleanly.
#include "EventLoop.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>

#include <memory>

using json = nlohmann::json;
using tarnwick::test::waitUntil;

TEST(WebProgram, AHeadlessShowMachineServesItsShowTime)
{
    QTemporaryDir home;
    // Another program holds the port as the show machine starts (a copy of it that is quitting).
    auto occupant = std::make_unique<QTcpServer>();
    ASSERT_TRUE(occupant->listen(QHostAddress::Any, 0));
    const quint16 port = occupant->serverPort();
    QDir().mkpath(home.filePath("config/Tarnwick"));
    QFile conf(home.filePath("config/Tarnwick/Tarnwick.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral(
                   "[General]\nautomaticallyCheckForMacUpdates=false\nwebViewEnabled=true\nwebViewPort=%1\n")
                   .arg(port)
                   .toUtf8());
    conf.close();
    QFile show(home.filePath("show.json"));
    ASSERT_TRUE(show.open(QIODevice::WriteOnly));
    show.write(
        R"({"version": 1, "color": [0.2, 0.3, 0.4], "hands": "Baton", "ticks": "Dots", "numerals": "Roman",
        "isLive": false, "startingTime": 33300, "speed": 1, "direction": "Forward", "stopEnabled": false,
        "stopTime": 0})");
    show.close();

    QProcess program;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_STATE_HOME", home.filePath("state"));
    program.setProcessEnvironment(env);
    program.start(TARNWICK_PROGRAM, {"--headless", home.filePath("show.json")});
    ASSERT_TRUE(program.waitForStarted(10000));

    // Standard error says why it cannot serve, and once the port is free, where it serves.
    QByteArray said;
    const auto says = [&](const QByteArray& line) {
        return waitUntil(
            [&] {
                said += program.readAllStandardError();
                return said.contains(line);
            },
            10000);
    };
    EXPECT_TRUE(says(QStringLiteral("tarnwick: Port %1 is in use by another program; choose another port.\n")
                         .arg(port)
                         .toUtf8()))
        << said.toStdString();
    occupant.reset();
    EXPECT_TRUE(says(QStringLiteral(":%1/\n").arg(port).toUtf8()) &&
                said.contains("tarnwick: Serving the clock at http://"))
        << said.toStdString();

    // The page, once the program listens, with the show time in it as it stood when served.
    QByteArray page;
    for (int attempt = 0; attempt < 100 && !page.startsWith("HTTP/1.1 200"); ++attempt) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        waitUntil([&] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        });
        if (socket.state() != QAbstractSocket::ConnectedState) {
            tarnwick::test::spin(100);
            continue;
        }
        socket.write("GET / HTTP/1.1\r\nHost: clock\r\n\r\n");
        page.clear();
        waitUntil([&] {
            page += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        });
        page += socket.readAll();
    }
    ASSERT_TRUE(page.startsWith("HTTP/1.1 200 OK")) << said.toStdString();
    const qsizetype start = page.indexOf("type=\"application/json\">") + 24;
    const json initial = json::parse(page.mid(start, page.indexOf("</script>", start) - start).toStdString());
    const double shown = initial["state"]["pieces"][0]["s"];
    EXPECT_GE(shown, 33300);
    EXPECT_LT(shown, 33330);
    EXPECT_EQ(initial["state"]["pieces"][0]["live"], false);
    EXPECT_EQ(initial["face"]["hands"]["hour"]["kind"], "line"); // baton hands, from the settings file

    QWebSocket viewer;
    std::vector<json> received;
    QObject::connect(&viewer, &QWebSocket::textMessageReceived,
                     [&](const QString& text) { received.push_back(json::parse(text.toStdString())); });
    viewer.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/clock").arg(port)));
    ASSERT_TRUE(waitUntil([&] { return received.size() >= 2; }, 10000));
    EXPECT_EQ(received[0]["type"], "face");
    EXPECT_EQ(received[1]["type"], "state");
    viewer.close();

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}
