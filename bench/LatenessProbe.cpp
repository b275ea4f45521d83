// How late timed messages and events leave, measured from outside the program: the real program
// runs headless from a settings file, this program is its OSC destination and times every arrival
// with the kernel's receive timestamp against the face time it belongs to.
//
//   tarnwick-lateness [--speed X]... [--cycles N] [--leg K] [--program PATH]
//
// Each cycle, at each speed X: /clock/start restarts the clock at the file's start S at X; timed
// messages at S+1 ... S+K-1 and the stop time S+K follow ("stopTimeReached"); then /clock/catchup X
// towards S+2K sets off from the stop ("resumed"), passes S+K+1 ... S+2K-1 and arrives
// ("catchupCompleted"). The instant at which the clock set off is not visible from outside, but
// it lies between the moment the command was sent and the arrival of the event it answers with
// ("started", "resumed"). Every lateness is therefore given as a range: measured from that event's
// arrival (a lower bound: the true lateness is at least this) and from the command's sending (an
// upper bound). A message is certainly early when even its upper bound is below zero; it is
// certainly not early when its lower bound is zero or more. Beside it, how late a bare thread of
// this tool wakes at instants of its own meanwhile: the machine's part of any tail.
// TARNWICK_LATENESS_TRACE=1 lists every arrival on standard error.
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

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using tarnwick::OSCMessage;

namespace {

constexpr int startSeconds = 36'000; // 10:00:00

std::int64_t realtimeNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::string hhmmss(int s)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return text;
}

int boundUdpSocket(bool timestamps, int& port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    if (timestamps) {
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        const int buffer = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    return fd;
}

struct Arrival {
    OSCMessage message;
    std::int64_t at = 0; // kernel receive time, CLOCK_REALTIME ns
};

// The next message to arrive within `timeoutMs`, stamped with the kernel's receive time.
std::optional<Arrival> receive(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
    std::uint8_t buffer[65'536];
    char control[256];
    iovec io{buffer, sizeof buffer};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &header, 0);
    if (n < 0) return std::nullopt;
    Arrival arrival;
    arrival.at = realtimeNs();
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS) {
            timespec ts{};
            std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
            arrival.at = std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
        }
    const auto message = OSCMessage::fromPacket(std::span<const std::uint8_t>(buffer, std::size_t(n)));
    if (!message) return receive(fd, timeoutMs);
    arrival.message = *message;
    return arrival;
}

void send(int fd, int port, const OSCMessage& message)
{
    const auto packet = message.packet();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(std::uint16_t(port));
    sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

bool isEvent(const OSCMessage& m, const char* name)
{
    return m.address == "/clock/event" && !m.arguments.empty() &&
           m.arguments[0] == OSCMessage::Value(std::string(name));
}

struct Sample {
    std::string what;            // "timed" or the event's name
    double lower = 0, upper = 0; // lateness in ms, from the answer's arrival and from the command
};

struct Leg {
    std::int64_t commandSent = 0, answerArrived = 0;
    int fromFace = 0;
    double speed = 1;
    // The instant the face reaches `face`, from either end of the range in which the leg began.
    std::pair<double, double> due(int face) const
    {
        const double offset = double(face - fromFace) / speed * 1e9;
        return {double(answerArrived) + offset, double(commandSent) + offset};
    }
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t i = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

void report(double speed, const std::vector<Sample>& samples)
{
    for (const char* kind : {"timed", "event", "all"}) {
        std::vector<double> lower, upper;
        int certainlyEarly = 0, perhapsEarly = 0;
        for (const auto& s : samples) {
            const bool event = s.what != "timed";
            if ((std::strcmp(kind, "timed") == 0 && event) || (std::strcmp(kind, "event") == 0 && !event))
                continue;
            lower.push_back(s.lower);
            upper.push_back(s.upper);
            certainlyEarly += s.upper < 0;
            perhapsEarly += s.lower < 0 && s.upper >= 0;
        }
        if (lower.empty()) continue;
        std::printf(
            "%gx %-5s n=%-4zu lateness ms, lower bound: median %.3f p99 %.3f max %.3f min %.3f | "
            "upper bound: median %.3f p99 %.3f max %.3f | early: %d certainly, %d within the bounds\n",
            speed, kind, lower.size(), percentile(lower, 0.5), percentile(lower, 0.99), percentile(lower, 1),
            percentile(lower, 0), percentile(upper, 0.5), percentile(upper, 0.99), percentile(upper, 1),
            certainlyEarly, perhapsEarly);
    }
}

// The machine's share of the tail: while the program runs, a thread of this tool asks the kernel
// to wake it at instants of its own (every 10 ms, on the clock the program's timer uses) and
// records how late it woke. Lateness that a bare sleeper suffers too, at the same moments, is
// the machine's scheduling, not the program's work.
class Sleeper {
public:
    Sleeper()
        : thread_([this] {
              timespec next{};
              clock_gettime(CLOCK_BOOTTIME, &next);
              while (running_) {
                  next.tv_nsec += 10'000'000;
                  if (next.tv_nsec >= 1'000'000'000) {
                      next.tv_nsec -= 1'000'000'000;
                      ++next.tv_sec;
                  }
                  while (clock_nanosleep(CLOCK_BOOTTIME, TIMER_ABSTIME, &next, nullptr) == EINTR) {
                  }
                  timespec woke{};
                  clock_gettime(CLOCK_BOOTTIME, &woke);
                  lateness_.push_back(double(woke.tv_sec - next.tv_sec) * 1e3 +
                                      double(woke.tv_nsec - next.tv_nsec) / 1e6);
              }
          })
    {
    }
    ~Sleeper() { stop(); }
    const std::vector<double>& stop()
    {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        return lateness_;
    }

private:
    std::atomic<bool> running_{true};
    std::vector<double> lateness_; // ms; read only after the thread has ended
    std::thread thread_;
};

struct Program {
    pid_t pid = -1;
    ~Program()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

std::vector<Sample> measure(const std::string& program, double speed, int cycles, int leg,
                            std::vector<double>& sleeper)
{
    Sleeper machine;
    struct Keep {
        Sleeper& from;
        std::vector<double>& into;
        ~Keep() { into = from.stop(); }
    } keep{machine, sleeper};
    int receivePort = 0, commandPort = 0, probe = 0;
    const int receiver = boundUdpSocket(true, receivePort);
    const int commander = boundUdpSocket(false, probe);
    // A free port for the program to listen on.
    const int spare = boundUdpSocket(false, commandPort);
    close(spare);

    char home[] = "/tmp/tarnwick-lateness-XXXXXX";
    if (mkdtemp(home) == nullptr) return {};
    const std::string config = std::string(home) + "/config";
    mkdir(config.c_str(), 0700);
    mkdir((config + "/Tarnwick").c_str(), 0700);
    std::ofstream(config + "/Tarnwick/Tarnwick.conf")
        << "[General]\noscReceiveEnabled=true\noscListenPort=" << commandPort
        << "\noscSendEnabled=true\noscDestinationHost=127.0.0.1\noscDestinationPort=" << receivePort
        << "\nautomaticallyCheckForMacUpdates=false\n";
    const std::string file = std::string(home) + "/show.json";
    {
        std::ofstream out(file);
        out << R"({"version": 1, "color": [0.95, 0.88, 0.71], "hands": "Classic", "ticks": "All", "numerals": "Arabic",)"
            << R"( "isLive": false, "startingTime": )" << startSeconds << R"(, "speed": )" << speed
            << R"(, "direction": "Forward", "stopEnabled": true, "stopTime": )" << startSeconds + leg
            << R"(, "timedOSCMessages": [)";
        bool first = true;
        for (int face = startSeconds + 1; face < startSeconds + 2 * leg; ++face) {
            if (face == startSeconds + leg) continue;
            char id[40];
            std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", face);
            out << (first ? "" : ", ") << R"({"id": ")" << id << R"(", "seconds": )" << face
                << R"(, "command": "/t )" << face << R"("})";
            first = false;
        }
        out << "]}";
    }

    Program running;
    const std::string configEnv = "XDG_CONFIG_HOME=" + config;
    const std::string dataEnv = std::string("XDG_DATA_HOME=") + home + "/data";
    std::vector<std::string> envText{configEnv, dataEnv, std::string("XDG_STATE_HOME=") + home + "/state",
                                     "QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("XDG_DATA_HOME=", 0) != 0 &&
            entry.rfind("XDG_STATE_HOME=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
            envText.push_back(entry);
    }
    std::vector<char*> env;
    for (auto& e : envText)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::string programArg = program, headless = "--headless", fileArg = file;
    char* argv[] = {programArg.data(), headless.data(), fileArg.data(), nullptr};
    if (posix_spawn(&running.pid, program.c_str(), nullptr, nullptr, argv, env.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        return {};
    }

    // Once the listener is up it answers /clock/start; that run then reaches its stop, which
    // leaves the clock standing still and quiet for the first cycle.
    std::vector<Sample> samples;
    bool listening = false, stopped = false;
    for (int attempt = 0; attempt < 100 && !listening; ++attempt) {
        send(commander, commandPort, OSCMessage{"/clock/start", {}});
        while (const auto a = receive(receiver, listening ? int(leg / speed * 1000) + 5'000 : 100)) {
            listening = listening || isEvent(a->message, "started");
            stopped = stopped || isEvent(a->message, "stopTimeReached");
            if (stopped) break;
        }
    }
    if (!listening) {
        std::fprintf(stderr, "the program never answered on port %d\n", commandPort);
        return {};
    }

    for (int cycle = 0; cycle < cycles; ++cycle) {
        // Leg one: restart at S, run to the stop at S+K.
        send(commander, commandPort, OSCMessage{"/clock/multiplier", {float(speed)}});
        usleep(50'000);
        while (receive(receiver, 0)) {
        }
        Leg first{realtimeNs(), 0, startSeconds, speed};
        send(commander, commandPort, OSCMessage{"/clock/start", {}});
        Leg second{};
        bool done = false;
        const double legSeconds = leg / speed;
        while (!done) {
            const auto a = receive(receiver, int(legSeconds * 1000) + 5'000);
            if (!a) {
                std::fprintf(stderr, "%gx: nothing arrived in time\n", speed);
                return samples;
            }
            const OSCMessage& m = a->message;
            if (std::getenv("TARNWICK_LATENESS_TRACE"))
                std::fprintf(
                    stderr, "%.6f %s %s\n", double(a->at % 1'000'000'000'000) / 1e9, m.address.c_str(),
                    m.arguments.empty()           ? ""
                    : m.arguments[0].index() == 0 ? std::to_string(std::get<0>(m.arguments[0])).c_str()
                    : m.arguments[0].index() == 2 ? std::get<2>(m.arguments[0]).c_str()
                                                  : "");
            if (isEvent(m, "started")) {
                first.answerArrived = a->at;
            } else if (m.address == "/t" && !m.arguments.empty()) {
                const int face = std::get<std::int32_t>(m.arguments[0]);
                const Leg& from = face < startSeconds + leg ? first : second;
                const auto [lower, upper] = from.due(face);
                samples.push_back({"timed", (double(a->at) - lower) / 1e6, (double(a->at) - upper) / 1e6});
            } else if (isEvent(m, "stopTimeReached")) {
                const auto [lower, upper] = first.due(startSeconds + leg);
                samples.push_back(
                    {"stopTimeReached", (double(a->at) - lower) / 1e6, (double(a->at) - upper) / 1e6});
                // Leg two: from the stop to S+2K at the same speed.
                second = Leg{realtimeNs(), 0, startSeconds + leg, speed};
                send(commander, commandPort,
                     OSCMessage{"/clock/catchup", {float(speed), hhmmss(startSeconds + 2 * leg)}});
            } else if (isEvent(m, "resumed")) {
                second.answerArrived = a->at;
            } else if (isEvent(m, "catchupCompleted")) {
                const auto [lower, upper] = second.due(startSeconds + 2 * leg);
                samples.push_back(
                    {"catchupCompleted", (double(a->at) - lower) / 1e6, (double(a->at) - upper) / 1e6});
                done = true;
            }
        }
    }
    close(receiver);
    close(commander);
    std::remove(file.c_str());
    std::remove((config + "/Tarnwick/Tarnwick.conf").c_str());
    return samples;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<double> speeds;
    int cycles = 2;
    int leg = 0;
    std::string program = TARNWICK_PROGRAM;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--speed" && i + 1 < argc)
            speeds.push_back(std::atof(argv[++i]));
        else if (a == "--cycles" && i + 1 < argc)
            cycles = std::atoi(argv[++i]);
        else if (a == "--leg" && i + 1 < argc)
            leg = std::atoi(argv[++i]);
        else if (a == "--program" && i + 1 < argc)
            program = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--speed X]... [--cycles N] [--leg K] [--program PATH]\n",
                         argv[0]);
            return 2;
        }
    }
    if (speeds.empty()) speeds = {1, 20};
    for (double speed : speeds) {
        // A leg of about 30 real seconds at 1x, about 5 at 20x: enough messages for a 99th percentile.
        const int k = leg > 0 ? leg : std::max(30, int(speed * 5));
        std::vector<double> sleeper;
        const auto samples = measure(program, speed, cycles, k, sleeper);
        if (samples.empty()) return 1;
        report(speed, samples);
        if (!sleeper.empty())
            std::printf(
                "%gx the machine: a thread of this tool woken by the kernel every 10 ms meanwhile, n=%zu, "
                "lateness ms: median %.3f p99 %.3f max %.3f\n",
                speed, sleeper.size(), percentile(sleeper, 0.5), percentile(sleeper, 0.99),
                percentile(sleeper, 1));
    }
    return 0;
}
