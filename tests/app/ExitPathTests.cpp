// The real program on every way out that runs code: a colour changed just before the end, while
// the preferences still hold it back to bundle a burst of changes, is in the file afterwards.
#include "osc/OSCMessage.h"

#include "EventLoop.h"
#include "Loopback.h"
#include "Namespaces.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace tarnwick;

namespace {

QByteArray colourPacket(const char* colour)
{
    const auto bytes = OSCMessage{"/clock/face/colour", {std::string(colour)}}.packet();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The environment of a program with fresh folders under `home` and these preferences (automatic
// update checks always off: no test asks the product website).
QProcessEnvironment freshHome(const QTemporaryDir& home, const QString& preferences = {})
{
    QDir().mkpath(home.filePath("config/Tarnwick"));
    QFile file(home.filePath("config/Tarnwick/Tarnwick.conf"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("[General]\nautomaticallyCheckForMacUpdates=false\n" + preferences).toUtf8());
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_STATE_HOME", home.filePath("state"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// Ends the program with SIGTERM and gives how long it took to go, having checked it went cleanly.
qint64 quitTime(QProcess& program)
{
    QElapsedTimer quitting;
    quitting.start();
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(15'000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    return quitting.elapsed();
}

// The face colour as the file holds it, read afresh (Qt would serve this process's cached copy).
QString storedColour(const QString& conf)
{
    QFile file(conf);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const auto match =
        QRegularExpression(QStringLiteral("(?m)^faceColor=(.*)$")).match(QString::fromUtf8(file.readAll()));
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

// A private X server on a display of its own, for the display-loss case: started here, killed
// by the test, never the display the test run itself uses.
struct PrivateX {
    QProcess server;
    QString display;

    bool start()
    {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        server.setChildProcessModifier([fd = fds[1]] { ::fcntl(fd, F_SETFD, 0); });
        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp")});
        ::close(fds[1]);
        const bool started = server.waitForStarted(5000);
        char digits[16] = {};
        ssize_t got = 0;
        if (started) got = ::read(fds[0], digits, sizeof digits - 1);
        ::close(fds[0]);
        if (got <= 0) return false;
        display = QStringLiteral(":") + QString::fromLatin1(digits).trimmed();
        return true;
    }
    ~PrivateX()
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(5000);
        }
    }
};

enum class Way { hangUp, quitSignal, displayGone };

struct ExitCase {
    const char* name;
    Way way;
};

class ExitPath : public ::testing::TestWithParam<ExitCase> {};

} // namespace

TEST_P(ExitPath, WritesTheChangeTheBurstHeldBack)
{
    QTemporaryDir home;
    const quint16 port = quint16(test::freeUdpPort());
    const QString conf = home.filePath("config/Tarnwick/Tarnwick.conf");
    auto env = freshHome(home, QStringLiteral("oscReceiveEnabled=true\noscListenPort=%1\n").arg(port));

    PrivateX x;
    QStringList arguments;
    if (GetParam().way == Way::displayGone) {
        ASSERT_TRUE(x.start()) << "Xvfb could not be started";
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", x.display);
    } else {
        arguments << "--headless";
    }
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(TARNWICK_PROGRAM, arguments);
    ASSERT_TRUE(program.waitForStarted(10000));

    // Colours are stored as their components.
    const QString red = QStringLiteral("\"1.0,0.0,0.0\""), green = QStringLiteral("\"0.0,1.0,0.0\"");
    // Red reaches the file (the listener binds shortly after start-up: keep sending until it has).
    QUdpSocket sender;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            sender.writeDatagram(colourPacket("#FF0000"), QHostAddress::LocalHost, port);
            QThread::msleep(50);
            return storedColour(conf) == red;
        },
        15'000))
        << program.readAllStandardError().toStdString();
    // Green follows within the write window, so it waits; then the program is ended.
    QThread::msleep(250);
    sender.writeDatagram(colourPacket("#FF0000"), QHostAddress::LocalHost, port);
    QThread::msleep(50);
    sender.writeDatagram(colourPacket("#00FF00"), QHostAddress::LocalHost, port);
    QThread::msleep(50);
    switch (GetParam().way) {
    case Way::hangUp:
        ::kill(pid_t(program.processId()), SIGHUP);
        break;
    case Way::quitSignal:
        ::kill(pid_t(program.processId()), SIGQUIT);
        break;
    case Way::displayGone:
        x.server.kill();
        break;
    }
    ASSERT_TRUE(program.waitForFinished(10'000));
    // It ends, not crashes; with the display gone Qt ends it with exit(1).
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), GetParam().way == Way::displayGone ? 1 : 0);
    EXPECT_EQ(storedColour(conf), green) << program.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Program, ExitPath,
                         ::testing::Values(ExitCase{"HangUp", Way::hangUp},
                                           ExitCase{"QuitSignal", Way::quitSignal},
                                           ExitCase{"DisplayServerGone", Way::displayGone}),
                         [](const auto& info) { return std::string(info.param.name); });

// The headless control channel on standard input and output that the shell shares: after the
// program has gone, the shell's standard input is as it was (not left non-blocking, where a
// terminal's next reader would get EAGAIN), and a reader that stops taking answers never stops
// the program, which still quits at once on SIGTERM.
TEST(HeadlessControl, LeavesStandardInputAsItWasAndNeverWaitsOnAFullStandardOutput)
{
    QTemporaryDir home;
    auto env = freshHome(home);
    env.insert("TARNWICK_TRACE_CONTROL", "1");
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setChildProcessModifier([&] {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
    });
    program.start(TARNWICK_PROGRAM, {"--headless"});
    ASSERT_TRUE(program.waitForStarted(10000));
    ::close(out[1]);

    // Far more answers than the pipe holds (each is a status line), and nobody reads them.
    const QByteArray commands = QByteArray("status\n").repeated(3000);
    ASSERT_EQ(::write(in[1], commands.constData(), size_t(commands.size())), commands.size());
    QThread::msleep(1500);
    EXPECT_LT(quitTime(program), 3000);

    EXPECT_EQ(::fcntl(in[0], F_GETFL) & O_NONBLOCK, 0);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    char first[16] = {};
    EXPECT_EQ(::read(out[0], first, 14), 14);
    EXPECT_STREQ(first, "status stall-m");
    for (int fd : {in[0], in[1], out[0]})
        ::close(fd);
}

// With a name server that never answers and a destination given by name, a send is stuck in its
// lookup; quitting does not wait for it.
TEST(Program, QuitsAtOnceWhileANameServerNeverAnswers)
{
    if (!test::inChild()) {
        if (!test::runWithOwnNameServer()) GTEST_SKIP() << "no private name server can be set up here";
        return;
    }
    QUdpSocket nameServer; // takes every query, answers none
    ASSERT_TRUE(nameServer.bind(QHostAddress::LocalHost, 53)) << nameServer.errorString().toStdString();

    // A generic receiver (UDP) and a QLab workspace (TCP) by name: either send waits on the lookup.
    for (const char* type : {"", "QLab (TCP)"}) {
        SCOPED_TRACE(*type ? type : "UDP");
        while (nameServer.hasPendingDatagrams())
            nameServer.receiveDatagram();
        QTemporaryDir home;
        const quint16 port = quint16(test::freeUdpPort());
        const auto env = freshHome(
            home, QStringLiteral(
                      "oscReceiveEnabled=true\noscListenPort=%1\noscSendEnabled=true\n"
                      "oscDestinationHost=lighting-desk\noscDestinationPort=53000\noscDestinationType=%2\n"
                      "qlabOSCWorkspace=A1B2\n")
                      .arg(port)
                      .arg(QString::fromUtf8(type)));
        // A show in playback: the clock reports "started" to the destination as it starts, and
        // each stop reports "paused"; the destination's name is looked up for them.
        const QString show = home.filePath("show.json");
        {
            QFile file(show);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(R"({"version": 1, "color": [0.95, 0.88, 0.71], "hands": "Classic", "ticks": "All",
                "numerals": "Arabic", "isLive": false, "startingTime": 33300, "speed": 1,
                "direction": "Forward", "stopEnabled": false, "stopTime": 0})");
        }
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(TARNWICK_PROGRAM, {"--headless", show});
        ASSERT_TRUE(program.waitForStarted(10000));

        const auto bytes = OSCMessage{"/clock/stop", {}}.packet();
        const QByteArray stop(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        QUdpSocket sender;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                sender.writeDatagram(stop, QHostAddress::LocalHost, port);
                QThread::msleep(50);
                return nameServer.hasPendingDatagrams();
            },
            10'000))
            << "the name server was never asked";
        EXPECT_LT(quitTime(program), 1000);
    }
}
