// A flood of OSC at the real program with its window showing the OSC tab: 20,000 mixed datagrams
// a second (by default) for 30 s, then whether every valid command was applied and how late the
// display tick ran. Run it on a display: scripts/measure-osc-flood.
//
//   tarnwick-osc-flood [--rate N] [--seconds S] [--colours N] [--headless] [--program PATH]
// (--headless runs the program without its window, which leaves the cost of the controller alone)
//
// Each millisecond one burst of rate/1000 datagrams leaves: /clock/start and /clock/stop (each
// answered by exactly one event, "started" and "paused", so their count shows that every one was
// applied), other valid commands that report nothing (a multiplier, a start time, a direction),
// invalid ones (garbage bytes, a malformed packet, an unknown command), and --colours face colours
// a second (default 10; each is a preference, written to disk before the command completes), the
// last of which must end up stored. The program reports its display ticks once a second
// (TARNWICK_TRACE_FRAMES), counting a tick late by more than a frame when it comes more than 1/60 s
// after it was due; the main thread's scheduler account tells how much of the time it waited for
// a CPU that the machine's other work held. Datagrams the kernel drops at this tool's own event socket are
// counted apart, so that a reader of ours falling behind is not taken for commands the program missed. The
// exit status is 0 only when every budget held.
#include "UdpDrops.h"
#include "diagnostics/ThreadAccount.h"
#include "osc/OSCMessage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using tarnwick::OSCMessage;

namespace {

int boundUdpSocket(int& port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    const int buffer = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    return fd;
}

std::vector<std::uint8_t> packet(const OSCMessage& m)
{
    return m.packet();
}

// Datagrams dropped by the kernel at the program's listening socket (the last column of
// /proc/net/udp for that local port).
// The main thread's scheduler account: seconds on a CPU and seconds runnable but waiting for one.
// The second is the machine's share of any lateness.
struct SchedStat {
    double onCpu = 0, waiting = 0;
};

SchedStat schedStat(pid_t pid)
{
    const tarnwick::ThreadAccount account(pid, pid);
    const auto spent = account.now();
    return {double(spent.ran) / 1e9, double(spent.waited) / 1e9};
}

struct Busy {
    double seconds = 0, onCpu = 0, waiting = 0;
};

} // namespace

int main(int argc, char** argv)
{
    int rate = 20'000, seconds = 30, coloursPerSecond = 10;
    bool headless = false;
    std::string program = TARNWICK_PROGRAM;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rate" && i + 1 < argc)
            rate = std::atoi(argv[++i]);
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (a == "--program" && i + 1 < argc)
            program = argv[++i];
        else if (a == "--colours" && i + 1 < argc)
            coloursPerSecond = std::atoi(argv[++i]);
        else if (a == "--headless")
            headless = true;
        else {
            std::fprintf(stderr,
                         "usage: %s [--rate N] [--seconds S] [--colours N] [--headless] [--program PATH]\n",
                         argv[0]);
            return 2;
        }
    }
    const int perBurst = std::max(4, rate / 1000);

    int eventPort = 0, listenPort = 0, ignored = 0;
    const int events = boundUdpSocket(eventPort);
    const int sender = boundUdpSocket(ignored);
    const int spare = boundUdpSocket(listenPort);
    close(spare);

    char home[] = "/tmp/tarnwick-flood-XXXXXX";
    if (mkdtemp(home) == nullptr) return 1;
    const std::string config = std::string(home) + "/config";
    mkdir(config.c_str(), 0700);
    mkdir((config + "/Tarnwick").c_str(), 0700);
    std::ofstream(config + "/Tarnwick/Tarnwick.conf")
        << "[General]\noscReceiveEnabled=true\noscListenPort=" << listenPort
        << "\noscSendEnabled=true\noscDestinationHost=127.0.0.1\noscDestinationPort=" << eventPort
        << "\nautomaticallyCheckForMacUpdates=false\n";

    // The program, its standard error into a pipe we read for the frame reports.
    int errPipe[2];
    if (pipe(errPipe) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    std::vector<std::string> envText{
        "XDG_CONFIG_HOME=" + config, std::string("XDG_DATA_HOME=") + home + "/data",
        std::string("XDG_STATE_HOME=") + home + "/state", "TARNWICK_TRACE_FRAMES=OSC"};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("XDG_DATA_HOME=", 0) != 0 &&
            entry.rfind("XDG_STATE_HOME=", 0) != 0 && entry.rfind("TARNWICK_TRACE_FRAMES=", 0) != 0)
            envText.push_back(entry);
    }
    std::vector<char*> env;
    for (auto& e : envText)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::string programArg = program, headlessArg = "--headless";
    char* args[] = {programArg.data(), headless ? headlessArg.data() : nullptr, nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, args, env.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        return 1;
    }
    close(errPipe[1]);

    std::atomic<bool> running{true};
    std::vector<std::string> frameLines;
    std::thread errReader([&] {
        std::string pending;
        char buffer[4096];
        for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) {
            pending.append(buffer, std::size_t(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (line.rfind("tarnwick: frames ", 0) == 0 && running) frameLines.push_back(line);
            }
        }
    });

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(std::uint16_t(listenPort));
    const auto sendBytes = [&](const std::vector<std::uint8_t>& bytes) {
        return sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
               ssize_t(bytes.size());
    };
    std::atomic<long> eventsSeen{0};
    std::thread eventReader([&] {
        std::uint8_t buffer[2048];
        for (;;) {
            pollfd p{events, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) {
                if (!running) return;
                continue;
            }
            const ssize_t n = recv(events, buffer, sizeof buffer, 0);
            if (n <= 0) continue;
            const auto m = OSCMessage::fromPacket(std::span<const std::uint8_t>(buffer, std::size_t(n)));
            if (m && m->address == "/clock/event" && !m->arguments.empty() &&
                (m->arguments[0] == OSCMessage::Value(std::string("started")) ||
                 m->arguments[0] == OSCMessage::Value(std::string("paused"))))
                ++eventsSeen;
        }
    });

    // Wait until the listener answers, and leave the clock paused in playback.
    const auto start = packet({"/clock/start", {}});
    const auto stop = packet({"/clock/stop", {}});
    bool up = false;
    for (int attempt = 0; attempt < 200 && !up; ++attempt) {
        sendBytes(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        up = eventsSeen > 0;
    }
    if (!up) {
        std::fprintf(stderr, "the program never answered on port %d\n", listenPort);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        running = false;
        errReader.join();
        eventReader.join();
        return 1;
    }
    sendBytes(stop);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    eventsSeen = 0;
    const long dropsBefore = tarnwick::test::kernelDrops(listenPort);
    const long eventDropsBefore = tarnwick::test::kernelDrops(eventPort);
    frameLines.clear();

    // The mix of one burst, beside the start and stop that open it.
    std::vector<std::vector<std::uint8_t>> quiet = {
        packet({"/clock/multiplier", {2.5f}}),
        packet({"/clock/start/time", {std::string("09:00:00")}}),
        packet({"/clock/direction", {std::string("forward")}}),
    };
    const std::vector<std::vector<std::uint8_t>> invalid = {
        {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01},
        {'/', 'c', 'l', 'o', 'c', 'k', 0, 1, ',', 0, 0, 0}, // padding that is not zero
        packet({"/clock/nothing", {std::int32_t(1)}}),
    };
    const SchedStat schedBefore = schedStat(pid);
    long sentValid = 0, sentInvalid = 0, sentEvents = 0, colours = 0, failedSends = 0;
    char lastColour[8] = "";
    const auto begin = std::chrono::steady_clock::now();
    const auto end = begin + std::chrono::seconds(seconds);
    long burst = 0;
    for (auto next = begin; next < end; next += std::chrono::milliseconds(1), ++burst) {
        std::this_thread::sleep_until(next);
        failedSends += !sendBytes(start);
        failedSends += !sendBytes(stop);
        sentEvents += 2;
        sentValid += 2;
        for (int k = 2; k < perBurst; ++k) {
            const int kind = k % 10;
            if (kind < 3) {
                failedSends += !sendBytes(invalid[std::size_t(kind)]);
                ++sentInvalid;
            } else if (kind == 3 && coloursPerSecond > 0 &&
                       burst % std::max(1, 1000 / coloursPerSecond) == 0) {
                std::snprintf(lastColour, sizeof lastColour, "#%02X%02X%02X", int(colours % 256),
                              int(colours / 256 % 256), 0x40);
                ++colours;
                failedSends += !sendBytes(packet({"/clock/face/colour", {std::string(lastColour)}}));
                ++sentValid;
            } else {
                failedSends += !sendBytes(quiet[std::size_t(kind) % quiet.size()]);
                ++sentValid;
            }
        }
    }
    const double sendSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const SchedStat schedAfter = schedStat(pid);
    const Busy busy{sendSeconds, schedAfter.onCpu - schedBefore.onCpu,
                    schedAfter.waiting - schedBefore.waiting};
    std::this_thread::sleep_for(std::chrono::seconds(3)); // let the program finish the queue
    const long drops = tarnwick::test::kernelDrops(listenPort) - dropsBefore;
    running = false;
    const long applied = eventsSeen;

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    errReader.join();
    eventReader.join();

    // The last colour sent is the one stored.
    std::ifstream conf(config + "/Tarnwick/Tarnwick.conf");
    std::string line, storedColour;
    while (std::getline(conf, line))
        if (line.rfind("faceColor=", 0) == 0) {
            storedColour = line.substr(10);
            std::erase(storedColour, '"');
        }
    const unsigned red = unsigned(std::strtoul(std::string(lastColour + 1, 2).c_str(), nullptr, 16));
    const bool colourStored =
        !storedColour.empty() && long(std::atof(storedColour.c_str()) * 255 + 0.5) == long(red);

    double longest = 0;
    long frames = 0, lateSeconds = 0, lateTicks = 0, machineTicks = 0, busyTicks = 0;
    std::string gaps;
    for (const auto& l : frameLines) {
        int n = 0, late = 0, machine = 0, ours = 0;
        double gap = 0;
        if (std::sscanf(l.c_str(),
                        "tarnwick: frames %d longest gap %lf ms late %d waiting for a CPU %d busy %d", &n,
                        &gap, &late, &machine, &ours) >= 2) {
            frames += n;
            longest = std::max(longest, gap);
            lateSeconds += late > 0;
            lateTicks += late;
            machineTicks += machine;
            busyTicks += ours;
            char text[16];
            std::snprintf(text, sizeof text, " %.0f", gap);
            gaps += text;
        }
    }
    const long eventDrops = tarnwick::test::kernelDrops(eventPort) - eventDropsBefore;

    std::printf(
        "offered %.0f datagrams/s for %.1f s: %ld valid (%ld answered by an event), %ld invalid, %ld send "
        "failures\n",
        double(sentValid + sentInvalid) / sendSeconds, sendSeconds, sentValid, sentEvents, sentInvalid,
        failedSends);
    std::printf("events received %ld of %ld; kernel drops at the listening socket %ld, at this tool's event "
                "socket %ld\n",
                applied, sentEvents, drops, eventDrops);
    std::printf("last colour sent %s, stored faceColor=%s: %s\n", lastColour, storedColour.c_str(),
                colourStored ? "applied" : "NOT applied");
    std::printf(
        "display ticks %ld in %zu s (%.1f a second); late by more than a frame: %ld ticks, in %ld of the "
        "seconds; longest gap %.1f ms\n",
        frames, frameLines.size(), frameLines.empty() ? 0.0 : double(frames) / double(frameLines.size()),
        lateTicks, lateSeconds, longest);
    if (lateTicks > 0)
        std::printf(
            "of the late ticks: %ld waited that long for a CPU (the machine's), %ld ran our own work that "
            "long, %ld were blocked (the disk, other waits)\n",
            machineTicks, busyTicks, lateTicks - machineTicks - busyTicks);
    if (busy.seconds > 0)
        std::printf(
            "the program's main thread during the flood: on a CPU %.1f%% of the time; runnable but waiting "
            "for a CPU %.1f%% of the time (%.0f ms in all, the machine's share); the rest asleep or in I/O\n",
            100 * busy.onCpu / busy.seconds, 100 * busy.waiting / busy.seconds, busy.waiting * 1000);
    if (!gaps.empty()) std::printf("longest gap of each second, ms:%s\n", gaps.c_str());
    return applied == sentEvents && drops == 0 && eventDrops == 0 && colourStored && lateTicks == 0 ? 0 : 3;
}
