// The installed program as a user or a show machine meets it: its command line, a settings
// file named on it, and a headless clock obeying OSC and reporting its events.
#include "EventLoop.h"
#include "osc/OSCMessage.h"

#include "Loopback.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <optional>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

using namespace tarnwick;

namespace {

struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

// Fresh preferences and data folders under `home`. Whatever else a test stores, automatic update
// checks are off: no test run ever asks the product website.
QProcessEnvironment isolated(const QTemporaryDir& home, const QString& preferences = {})
{
    QDir().mkpath(home.filePath("config/Tarnwick"));
    QFile conf(home.filePath("config/Tarnwick/Tarnwick.conf"));
    EXPECT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write(("[General]\nautomaticallyCheckForMacUpdates=false\n" + preferences).toUtf8());
    conf.close();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_STATE_HOME", home.filePath("state"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("TARNWICK_TRACE_STARTUP");
    return env;
}

Finished runToEnd(const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(TARNWICK_PROGRAM, arguments);
    EXPECT_TRUE(p.waitForFinished(20000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// One command line to a program under TARNWICK_TRACE_CONTROL, and its one-line answer.
QString askControl(QProcess& program, const QString& line)
{
    program.write((line + "\n").toUtf8());
    QByteArray answer;
    test::waitUntil([&] {
        answer += program.readAllStandardOutput();
        return answer.endsWith('\n');
    });
    return QString::fromUtf8(answer).trimmed();
}

std::optional<OSCMessage> nextMessage(QUdpSocket& socket, int timeoutMs)
{
    std::optional<OSCMessage> message;
    test::waitUntil(
        [&] {
            while (socket.hasPendingDatagrams()) {
                const QByteArray data = socket.receiveDatagram().data();
                message = OSCMessage::fromPacket(std::span<const std::uint8_t>(
                    reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size())));
                if (message) return true;
            }
            return false;
        },
        timeoutMs);
    return message;
}

} // namespace

TEST(Program, AnswersVersionAndHelpAndRefusesUnknownOptions)
{
    QTemporaryDir home;
    const auto env = isolated(home);
    const Finished version = runToEnd({"--version"}, env);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("Tarnwick ")) << version.out.toStdString();
    EXPECT_TRUE(version.out.contains("build")) << version.out.toStdString();

    const Finished help = runToEnd({"--help"}, env);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("--headless"));

    const Finished unknown = runToEnd({"--no-such-option"}, env);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("--help"));
}

// Two screens side by side (DP-1 primary, HDMI-1), as Qt's offscreen platform lays them out.
// Without a display an unknown option is still an unknown option: options are checked first.
TEST(Program, OptionsAreCheckedBeforeTheDisplay)
{
    QTemporaryDir home;
    auto env = isolated(home);
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {{"-x"}, 2, "unknown option '-x'"},
        {{"--nope"}, 2, "unknown option '--nope'"},
        {{"-style", "fusion"}, 1, "no display"}, // Qt's own option: the display is what is missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Finished run = runToEnd(c.arguments, env);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says))) << run.err.toStdString();
    }
}

QProcessEnvironment onTwoScreens(const QTemporaryDir& home)
{
    auto env = isolated(home);
    env.insert("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=") + TARNWICK_TWO_SCREENS);
    // The window starts the update schedule; nothing in a test reaches the network.
    QDir().mkpath(home.filePath("config/Tarnwick"));
    writeFile(home.filePath("config/Tarnwick/Tarnwick.conf"),
              "[General]\nautomaticallyCheckForMacUpdates=false\n");
    return env;
}

TEST(Program, OutputOptionErrorsExitWithTwoAndSayWhy)
{
    QTemporaryDir home;
    struct Case {
        QStringList arguments;
        QStringList said;
    } cases[] = {
        {{"--headless", "--output"}, {"'--output' needs a window", "'--headless'"}},
        {{"--output=HDMI-1", "--headless"}, {"'--output' needs a window"}},
        {{"--output="}, {"'--output=' needs a screen name or number"}},
        {{"--output=VGA-9"},
         {"there is no screen 'VGA-9'", "  1  DP-1 (1920 × 1080)\n  2  HDMI-1 (1280 × 720)\n"}},
        {{"--output=3"}, {"there is no screen '3'"}},
    };
    for (const Case& c : cases) {
        const Finished run = runToEnd(c.arguments, onTwoScreens(home));
        EXPECT_EQ(run.exitCode, 2) << c.arguments.join(' ').toStdString();
        for (const QString& text : c.said)
            EXPECT_TRUE(run.err.contains(text)) << run.err.toStdString();
    }
}

// The screen named on the command line, by number, is kept by name for the next start.
TEST(Program, OutputOnTheCommandLineIsKeptForTheNextStart)
{
    QTemporaryDir home;
    const QString conf = home.filePath("config/Tarnwick/Tarnwick.conf");
    const auto stored = [&](const char* key) { return QSettings(conf, QSettings::IniFormat).value(key); };
    QProcess program;
    program.setProcessEnvironment(onTwoScreens(home));
    program.start(TARNWICK_PROGRAM, {"--output=2"});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return stored("outputScreen").toString() == "HDMI-1" &&
                   stored("outputWindowVisible").toString() == "true";
        },
        15000))
        << program.readAllStandardError().toStdString();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
    // Quitting with the output open leaves it open for the next start.
    EXPECT_EQ(stored("outputWindowVisible").toString(), "true");
}

// After "--" every argument is a file name: "--headless" there is a settings file, so the program
// wants its window, and without a display it says so instead of running without one.
TEST(Program, AfterTheEndOfOptionsHeadlessIsAFileName)
{
    QTemporaryDir home;
    auto env = isolated(home);
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    const Finished run = runToEnd({"--", "--headless"}, env);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("there is no display")) << run.err.toStdString();
    // The real option still runs without a display.
    const Finished headless = runToEnd({"--headless", home.filePath("absent.json")}, env);
    EXPECT_EQ(headless.exitCode, 1);
    EXPECT_FALSE(headless.err.contains("there is no display")) << headless.err.toStdString();
}

TEST(Program, HeadlessRefusesASettingsFileItCannotUse)
{
    QTemporaryDir home;
    struct Case {
        const char* name;
        QByteArray content;
        const char* message;
    };
    const Case cases[] = {
        {"newer.json", R"({"version": 2})", "This settings file uses an unsupported version."},
        {"broken.json", "{", "This file does not contain valid Tarnwick settings."},
    };
    for (const auto& c : cases) {
        const QString path = home.filePath(c.name);
        writeFile(path, c.content);
        const Finished run = runToEnd({"--headless", path}, isolated(home));
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
    const Finished missing = runToEnd({"--headless", home.filePath("absent.json")}, isolated(home));
    EXPECT_EQ(missing.exitCode, 1);
}

// A show machine without a window: the settings file puts the clock into playback, the clock
// reports "started" to the destination, obeys /clock/stop from the network with "paused",
// and quits cleanly on SIGTERM.
TEST(Program, HeadlessClockObeysOSCAndReportsItsEvents)
{
    QTemporaryDir home;
    QUdpSocket destination;
    ASSERT_TRUE(destination.bind(QHostAddress::LocalHost, 0));
    const quint16 listenPort = test::freeUdpPort();

    const auto env =
        isolated(home, QStringLiteral("oscReceiveEnabled=true\noscListenPort=%1\noscSendEnabled=true\n"
                                      "oscDestinationHost=127.0.0.1\noscDestinationPort=%2\n")
                           .arg(listenPort)
                           .arg(destination.localPort()));
    const QString settings = home.filePath("show.json");
    writeFile(settings, R"({"version": 1, "color": [0.95, 0.88, 0.71], "hands": "Classic", "ticks": "All",
        "numerals": "Arabic", "isLive": false, "startingTime": 33300, "speed": 1, "direction": "Forward",
        "stopEnabled": false, "stopTime": 0})");

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(TARNWICK_PROGRAM, {"--headless", settings});
    ASSERT_TRUE(program.waitForStarted(10000));

    const auto started = nextMessage(destination, 15000);
    ASSERT_TRUE(started) << program.readAllStandardError().toStdString();
    EXPECT_EQ(*started, (OSCMessage{"/clock/event", {std::string("started"), std::string("09:15:00")}}));

    // The listener binds 0.1 s after start-up; keep asking until the clock answers.
    const QByteArray stop = [] {
        const auto bytes = OSCMessage{"/clock/stop", {}}.packet();
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }();
    QUdpSocket sender;
    std::optional<OSCMessage> paused;
    for (int attempt = 0; attempt < 50 && !paused; ++attempt) {
        sender.writeDatagram(stop, QHostAddress::LocalHost, listenPort);
        paused = nextMessage(destination, 200);
    }
    ASSERT_TRUE(paused);
    ASSERT_EQ(paused->arguments.size(), 2u);
    EXPECT_EQ(paused->arguments[0], OSCMessage::Value(std::string("paused")));

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// The control channel the soak and crash campaigns drive the headless program through: each
// command changes what the operator's action would, files land where they are asked for, errors
// come back in the alert's words and stay listed among what was shown, and the probe reports
// the commands performed. Without the variable standard input is not read at all.
TEST(Program, HeadlessControlPerformsCommandsAndReportsWhatWasShown)
{
    QTemporaryDir home;
    const quint16 listenPort = test::freeUdpPort();
    auto env = isolated(home, QStringLiteral("oscReceiveEnabled=true\noscListenPort=%1\n").arg(listenPort));
    env.insert("TARNWICK_TRACE_CONTROL", "1");
    const QString picture = home.filePath("red.png");
    {
        QImage red(40, 30, QImage::Format_ARGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(picture));
    }
    writeFile(home.filePath("broken.json"), "{");

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(TARNWICK_PROGRAM, {"--headless"});
    ASSERT_TRUE(program.waitForStarted(10000));
    const auto ask = [&](const QString& line) { return askControl(program, line); };

    // One command through the listener, so the count has something to show.
    const auto colour = OSCMessage{"/clock/face/colour", {std::string("#00FF80")}}.packet();
    QUdpSocket sender;
    QString status;
    // The listener binds 0.1 s after start-up: one datagram at a time until one is performed.
    for (int attempt = 0; attempt < 50 && (status.isEmpty() || status.contains(" commands 0 ")); ++attempt) {
        sender.writeDatagram(reinterpret_cast<const char*>(colour.data()), qint64(colour.size()),
                             QHostAddress::LocalHost, listenPort);
        test::spin(100);
        status = ask("status");
    }
    EXPECT_TRUE(status.startsWith("status stall-ms ")) << status.toStdString();
    EXPECT_TRUE(status.contains(" commands 1 ")) << status.toStdString();
    // The CPUs of the longest stall, which the soak matches against its per-CPU sleepers.
    EXPECT_TRUE(QRegularExpression(" cpus -?[0-9]+,-?[0-9]+$").match(status).hasMatch())
        << status.toStdString();

    const struct {
        QString command;
        QString answer;
    } steps[] = {
        {"save " + home.filePath("saved.json"), "ok"},
        {"load " + home.filePath("saved.json"), "ok"},
        {"load " + home.filePath("broken.json"), "error This file does not contain valid Tarnwick settings."},
        {"save-preset Nothing", "error there is no still picture"},
        {"import " + picture, "ok"},
        {"save-preset Red", "ok"},
        {"save-preset red", "error A preset with this name already exists."},
        {"remove-image", "ok"},
        {"frobnicate", "error unknown command"},
    };
    for (const auto& step : steps)
        EXPECT_EQ(ask(step.command), step.answer) << step.command.toStdString();
    EXPECT_TRUE(QFileInfo(home.filePath("data/Tarnwick/Image Presets/Red.plist")).isFile());
    EXPECT_FALSE(QFileInfo::exists(home.filePath("data/Tarnwick/SyphonImage.plist")));
    QFile saved(home.filePath("saved.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // #00ff80 sent over OSC, stored at the colour picker's precision like every colour.
    EXPECT_TRUE(saved.readAll().contains("\"color\": [\n    0.0,\n    1.0,\n    0.5019608"));

    program.write("shown\n");
    QString shown;
    test::waitUntil([&] {
        shown += QString::fromUtf8(program.readAllStandardOutput());
        return shown.endsWith("end\n");
    });
    EXPECT_TRUE(shown.contains("shown file\t1\tThis file does not contain valid Tarnwick settings.\n"))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains("shown image\t1\tA preset with this name already exists.\n"));
    EXPECT_TRUE(
        shown.contains(QStringLiteral("shown listen\t1\tListening on UDP port %1\n").arg(listenPort)));

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);

    // Without the variable the same input is left unread.
    env.remove("TARNWICK_TRACE_CONTROL");
    program.setProcessEnvironment(env);
    program.start(TARNWICK_PROGRAM, {"--headless"});
    ASSERT_TRUE(program.waitForStarted(10000));
    program.write("status\n");
    test::spin(1000);
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
}

// The show survives a SIGKILL: it is kept in the state folder a moment after each change and comes
// back at the next start; a file named on the command line wins over it.
TEST(Program, TheShowComesBackAfterAKillAndAFileOnTheCommandLineWins)
{
    QTemporaryDir home;
    const quint16 listenPort = test::freeUdpPort();
    auto env = isolated(home, QStringLiteral("oscReceiveEnabled=true\noscListenPort=%1\n").arg(listenPort));
    env.insert("TARNWICK_TRACE_CONTROL", "1");
    const QString kept = home.filePath("state/Tarnwick/Current Show.json");
    QProcess program;
    program.setProcessEnvironment(env);
    const auto ask = [&](const QString& line) { return askControl(program, line); };
    const auto savedStart = [&](const QString& name) -> std::optional<qint64> {
        const QString path = home.filePath(name);
        if (ask("save " + path) != QLatin1String("ok")) return std::nullopt;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        return o.value("startingTime").toInteger(-1);
    };

    program.start(TARNWICK_PROGRAM, {"--headless"});
    ASSERT_TRUE(program.waitForStarted(10000));
    QUdpSocket desk;
    const OSCMessage startAt{"/clock/start/time", {std::string("19:30:00")}};
    const auto bytes = startAt.packet();
    // Sent until the listener is up and the change has been kept.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            desk.writeDatagram(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()),
                               QHostAddress::LocalHost, listenPort);
            QFile f(kept);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("\"startingTime\": 70200");
        },
        10000));
    program.kill(); // SIGKILL: nothing of the program runs
    ASSERT_TRUE(program.waitForFinished(10000));
    QFile whole(kept);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QJsonDocument::fromJson(whole.readAll()).isNull()) << "the kept show is whole";

    program.start(TARNWICK_PROGRAM, {"--headless"});
    ASSERT_TRUE(program.waitForStarted(10000));
    EXPECT_EQ(savedStart("after-kill.json"), 70200) << "brought back";
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));

    writeFile(home.filePath("matinee.json"), R"({"version": 1, "color": [1, 1, 1], "hands": "Classic",
        "ticks": "All", "numerals": "Arabic", "isLive": true, "startingTime": 50400, "speed": 1,
        "direction": "Forward", "stopEnabled": false, "stopTime": 0, "timedOSCMessages": []})");
    program.start(TARNWICK_PROGRAM, {"--headless", home.filePath("matinee.json")});
    ASSERT_TRUE(program.waitForStarted(10000));
    EXPECT_EQ(savedStart("with-file.json"), 50400) << "the file named on the command line wins";
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
}

namespace {

std::int64_t realtimeNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// A loopback UDP socket whose datagrams carry the kernel's time of arrival.
struct StampedSocket {
    int fd = -1;
    quint16 port = 0;
    StampedSocket()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    }
    ~StampedSocket() { ::close(fd); }

    // The next message within `timeoutMs`, with its arrival time (CLOCK_REALTIME, ns).
    std::optional<std::pair<OSCMessage, std::int64_t>> next(int timeoutMs)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
        std::uint8_t buffer[2048];
        char control[128];
        iovec io{buffer, sizeof buffer};
        msghdr header{};
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd, &header, 0);
        if (n <= 0) return std::nullopt;
        std::int64_t at = realtimeNs();
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS) {
                timespec ts{};
                std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
                at = std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
            }
        const auto message = OSCMessage::fromPacket(std::span<const std::uint8_t>(buffer, std::size_t(n)));
        if (!message) return next(timeoutMs);
        return std::pair{*message, at};
    }
};

} // namespace

// Timed messages and the stop time at 20x, timed from outside against the instant the start
// command left: the clock cannot have started before that, so a message that arrives before its
// face time counted from there left early. Every message leaves once, in order, none early.
TEST(Program, TimedMessagesAndEventsNeverLeaveEarly)
{
    QTemporaryDir home;
    StampedSocket destination;
    const quint16 listenPort = test::freeUdpPort();
    const QProcessEnvironment env =
        isolated(home, QStringLiteral("oscReceiveEnabled=true\noscListenPort=%1\noscSendEnabled=true\n"
                                      "oscDestinationHost=127.0.0.1\noscDestinationPort=%2\n")
                           .arg(listenPort)
                           .arg(destination.port));
    constexpr int start = 36'000;
    QByteArray entries;
    for (int face = start + 1; face < start + 10; ++face)
        entries +=
            QStringLiteral(R"(%1{"id": "00000000-0000-4000-8000-%2", "seconds": %3, "command": "/t %3"})")
                .arg(face == start + 1 ? "" : ", ")
                .arg(face, 12, 10, QLatin1Char('0'))
                .arg(face)
                .toUtf8();
    const QString settings = home.filePath("show.json");
    writeFile(settings, R"({"version": 1, "color": [0.95, 0.88, 0.71], "hands": "Classic", "ticks": "All",
        "numerals": "Arabic", "isLive": false, "startingTime": 36000, "speed": 20, "direction": "Forward",
        "stopEnabled": true, "stopTime": 36010, "timedOSCMessages": [)" +
                            entries + "]}");

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(TARNWICK_PROGRAM, {"--headless", settings});
    ASSERT_TRUE(program.waitForStarted(10000));

    // Once the listener is up it answers /clock/start; then let that run reach its stop, so the
    // clock stands still and quiet before the run that is timed.
    QUdpSocket sender;
    const auto datagram = [](const OSCMessage& m) {
        const auto bytes = m.packet();
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    };
    const auto isEvent = [](const OSCMessage& m, const char* name) {
        return m.address == "/clock/event" && m.arguments.at(0) == OSCMessage::Value(std::string(name));
    };
    bool answered = false, quiet = false;
    for (int attempt = 0; attempt < 100 && !answered; ++attempt) {
        sender.writeDatagram(datagram(OSCMessage{"/clock/start", {}}), QHostAddress::LocalHost, listenPort);
        while (const auto m = destination.next(answered ? 2000 : 100)) {
            answered = answered || isEvent(m->first, "started");
            quiet = quiet || isEvent(m->first, "stopTimeReached");
            if (quiet) break;
        }
    }
    ASSERT_TRUE(answered) << program.readAllStandardError().toStdString();
    ASSERT_TRUE(quiet);

    const std::int64_t commandSent = realtimeNs();
    sender.writeDatagram(datagram(OSCMessage{"/clock/start", {}}), QHostAddress::LocalHost, listenPort);
    std::vector<int> fired;
    bool stopped = false;
    while (!stopped) {
        const auto m = destination.next(5000);
        ASSERT_TRUE(m) << "nothing more arrived";
        const OSCMessage& message = m->first;
        int face = 0;
        if (message.address == "/t") {
            face = std::get<std::int32_t>(message.arguments.at(0));
            fired.push_back(face);
        } else if (isEvent(message, "stopTimeReached")) {
            face = start + 10;
            stopped = true;
        } else {
            continue;
        }
        const std::int64_t due = commandSent + std::int64_t(face - start) * 1'000'000'000 / 20;
        EXPECT_GE(m->second, due) << face << " arrived " << double(due - m->second) / 1e6 << " ms early";
    }
    EXPECT_EQ(fired,
              (std::vector<int>{36'001, 36'002, 36'003, 36'004, 36'005, 36'006, 36'007, 36'008, 36'009}));

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
}
