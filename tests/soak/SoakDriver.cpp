// The soak: the real program, headless, for a chosen time under everything a show night brings at
// once, then a table of what it did and whether every rule held. Run through scripts/soak, which
// builds it, prepares the folders the faults need and says which faults this machine allows.
//
//   tarnwick-soak --program PATH --work DIR --duration SECONDS [--remount-config] [--fill-data]
//                 [--localtime FILE] [--seed N] [--budgets-reported] [--browser-visit SCRIPT]
//                 [--unconsumed-outputs]
//
// Program A (the show machine): playback at 1000x with 10,000 timed messages (one every 5 face
// seconds from 00:00:05), restarted every minute by loading its settings file, each message counted
// here in order; 20,000 datagrams a second at its listener (valid commands, refused shapes,
// maximum-size packets); every 10 s a settings file (the pass's own each minute, a refused one
// otherwise), every 30 s a still picture imported and removed 15 s later; its three video feeds
// received by GStreamer's pipewiresrc, attached and detached at random; its timecode (switched on by
// the pass's file) received by pipewiresrc and pw-record the same way; its web view (on a free port,
// also from the pass's file) visited by two browser-like viewers at a time (WebViewer.h), and with
// --browser-visit by Chromium once in each period. Program B sends its own
// timed messages to a fake QLab peer here that answers, refuses, goes silent or drops at random.
// Faults, in each period of ten minutes (or of the whole run when shorter): the PipeWire daemon
// killed and restarted, the preferences made unwritable (their folder remounted read-only), the
// data folder's disk filled, the time zone changed and changed back.
//
// Exit status 0 only when every rule held: each pass fired every entry once in order; every valid
// command was applied; resident memory grew by at most 5 MB after warm-up; no main-loop stall over
// 50 ms of the program's own (not waiting for a CPU, and beyond what a bare thread on the same CPU
// was late at the same time); nothing shown to the user that the run does not explain; the feeds work after
// the faults, and so do the timecode (a recording decodes as LTC near the face's time) and the web view; no
// web viewer failed (each one that connects gets the face, the clock's state and its time exchanges).
#include "LtcReading.h"
#include "UdpDrops.h"
#include "WebViewer.h"
#include "diagnostics/ThreadAccount.h"
#include "osc/OSCMessage.h"
#include "osc/OSCStreamFraming.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using tarnwick::OSCMessage;
namespace Framing = tarnwick::OSCStreamFraming;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int timedCount = 10'000;
constexpr int timedStep = 5; // face seconds between two timed messages
constexpr int passSeconds = 60;
constexpr int floodRate = 20'000;
constexpr double stallBudgetMs = 50;
constexpr double growthBudgetMb = 5;

std::string arg(const std::vector<std::string>& args, const std::string& name,
                const std::string& fallback = {})
{
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) return args[i + 1];
    return fallback;
}

bool flag(const std::vector<std::string>& args, const std::string& name)
{
    return std::find(args.begin(), args.end(), name) != args.end();
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// ---- Processes ------------------------------------------------------------------------------

struct Child {
    pid_t pid = -1;
    int in = -1;  // its standard input, when piped
    int out = -1; // its standard output, when piped
};

// Starts `argv` with `extraEnv` added to ours; standard input and output piped when asked,
// standard error appended to `errPath` (or dropped).
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, bool pipes,
            const std::string& errPath = "/dev/null")
{
    Child child;
    int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipes && (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)) return child;
    if (pipes) {
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<std::string> envText = extraEnv;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(extraEnv.begin(), extraEnv.end(),
                         [&](const std::string& x) { return x.rfind(name, 0) == 0; }))
            envText.push_back(entry);
    }
    std::vector<char*> env, args;
    for (auto& e : envText)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& a : argCopy)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Our own process group: a Ctrl+C at the terminal reaches us, and we stop the children.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawnp(&child.pid, args[0], &actions, &attributes, args.data(), env.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (pipes) {
        close(toChild[0]);
        close(fromChild[1]);
        child.in = toChild[1];
        child.out = fromChild[0];
    }
    return child;
}

double cpuOf(const rusage& usage)
{
    const auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

// `cpu` gains the CPU time of the child and of the children it waited for, once it has ended.
bool exited(Child& child, int* status = nullptr, double* cpu = nullptr)
{
    if (child.pid <= 0) return true;
    int s = 0;
    rusage usage{};
    if (wait4(child.pid, &s, WNOHANG, &usage) == child.pid) {
        if (status) *status = s;
        if (cpu) *cpu += cpuOf(usage);
        child.pid = -1;
        return true;
    }
    return false;
}

void stop(Child& child, int signal = SIGTERM, double* cpu = nullptr)
{
    if (child.pid > 0) {
        kill(child.pid, signal);
        for (int i = 0; i < 100 && !exited(child, nullptr, cpu); ++i)
            std::this_thread::sleep_for(50ms);
        if (child.pid > 0) {
            kill(child.pid, SIGKILL);
            rusage usage{};
            wait4(child.pid, nullptr, 0, &usage);
            if (cpu) *cpu += cpuOf(usage);
            child.pid = -1;
        }
    }
    if (child.in >= 0) close(child.in);
    if (child.out >= 0) close(child.out);
    child.in = child.out = -1;
}

// One line from a child's output within `timeoutMs`; nothing on silence.
std::optional<std::string> readLine(int fd, std::string& buffered, int timeoutMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (const auto end = buffered.find('\n'); end != std::string::npos) {
            std::string line = buffered.substr(0, end);
            buffered.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0) continue;
        char chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffered.append(chunk, std::size_t(n));
    }
}

// A program run with TARNWICK_TRACE_CONTROL: one command, one answer.
struct Program {
    std::string name;
    Child child;
    std::string buffered;

    std::string ask(const std::string& command, int timeoutMs = 10'000)
    {
        if (child.pid <= 0) return "(not running)";
        const std::string line = command + "\n";
        if (write(child.in, line.data(), line.size()) != ssize_t(line.size())) return "(not running)";
        return readLine(child.out, buffered, timeoutMs).value_or("(no answer)");
    }
};

long rssKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Resident memory in the kernel's three parts: private (heap, stacks), mapped files (libraries,
// fonts) and shared memory (the feeds' buffers while a receiver holds them, which come and go).
struct ResidentParts {
    long anonKb = 0, fileKb = 0, shmemKb = 0;
    std::string text() const
    {
        char out[128];
        std::snprintf(out, sizeof out, "private %.1f MB, files %.1f MB, shared %.1f MB",
                      double(anonKb) / 1024, double(fileKb) / 1024, double(shmemKb) / 1024);
        return out;
    }
};

ResidentParts residentParts(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    ResidentParts parts;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("RssAnon:", 0) == 0) parts.anonKb = std::atol(line.c_str() + 8);
        if (line.rfind("RssFile:", 0) == 0) parts.fileKb = std::atol(line.c_str() + 8);
        if (line.rfind("RssShmem:", 0) == 0) parts.shmemKb = std::atol(line.c_str() + 9);
    }
    return parts;
}

double cpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::atof(field.c_str());
        if (i == 15) stime = std::atof(field.c_str());
    }
    return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

int udpSocket(int& port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    const int buffer = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    return fd;
}

int freeUdpPort()
{
    int port = 0;
    const int fd = udpSocket(port);
    close(fd);
    return port;
}

// A TCP socket bound to a loopback port the kernel chose, and that port.
int loopbackTcpSocket(int& port, bool reuseAddress = false)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (reuseAddress) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

int freeTcpPort()
{
    int port = 0;
    close(loopbackTcpSocket(port));
    return port;
}

// ---- Settings files ---------------------------------------------------------------------------

// `extra`: more fields, each followed by a comma.
std::string settingsFile(int speed, int count, int step, const std::string& address,
                         const std::string& extra = {})
{
    std::string text = R"({"version":1,"color":[0.95,0.88,0.71],"hands":"Classic","ticks":"All",)"
                       R"("numerals":"Arabic","isLive":false,"startingTime":0,"speed":)" +
                       std::to_string(speed) + R"(,"direction":"Forward","stopEnabled":false,"stopTime":0,)" +
                       extra + R"("timedOSCMessages":[)";
    for (int i = 0; i < count; ++i) {
        char entry[160];
        std::snprintf(entry, sizeof entry,
                      R"(%s{"id":"%08X-0000-4000-8000-%012X","seconds":%d,"command":"%s %d"})", i ? "," : "",
                      i + 1, i, (i + 1) * step, address.c_str(), i);
        text += entry;
    }
    return text + "]}";
}

// ---- Timed messages counted at a UDP receiver -------------------------------------------------

struct Pass {
    int fired = 0;      // entries received
    int duplicates = 0; // an entry received again
    int outOfOrder = 0; // an entry received after a later one
    int next = 0;       // the entry expected next
    std::vector<bool> seen = std::vector<bool>(timedCount, false);
};

struct TimedReceiver {
    int fd = -1;
    int port = 0;
    std::mutex lock;
    Pass pass;
    long events = 0;
    long others = 0;
    std::atomic<bool> running{true};
    std::thread thread;

    void start()
    {
        fd = udpSocket(port);
        thread = std::thread([this] { loop(); });
    }
    void loop()
    {
        std::vector<std::uint8_t> buffer(65536);
        while (running) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) continue;
            const auto m =
                OSCMessage::fromPacket(std::span<const std::uint8_t>(buffer.data(), std::size_t(n)));
            std::lock_guard guard(lock);
            if (m && m->address == "/soak/timed" && m->arguments.size() == 1 &&
                std::holds_alternative<std::int32_t>(m->arguments[0])) {
                const int i = std::get<std::int32_t>(m->arguments[0]);
                if (i < 0 || i >= timedCount) {
                    ++others;
                    continue;
                }
                if (pass.seen[std::size_t(i)]) {
                    ++pass.duplicates;
                    continue;
                }
                pass.seen[std::size_t(i)] = true;
                ++pass.fired;
                if (i < pass.next) ++pass.outOfOrder;
                pass.next = std::max(pass.next, i + 1);
            } else if (m && m->address == "/clock/event") {
                ++events;
            } else {
                ++others;
            }
        }
    }
    Pass take()
    {
        std::lock_guard guard(lock);
        Pass done = pass;
        pass = Pass{};
        return done;
    }
};

// ---- The flood at the listener ------------------------------------------------------------------

// Bare threads of the soak, one held to each CPU, sleeping 10 ms at a time as the program's stall
// probe does: how late this machine wakes a thread that has nothing to do. Their lateness, less the
// time they waited for a CPU, is a pause no program's work explains (a host that held this virtual
// machine or one of its CPUs, a kernel that held its timers); the same pause stalls the program's
// probe when it sleeps on that CPU, and is not the program's. One per CPU because a host takes a
// virtual CPU away on its own: measured here, a thread held to one CPU woke 15-21 ms late without
// waiting for it while the thread on the other was on time, so a single thread free to move
// saw only the pauses of whichever CPU it happened to be on.
class BareSleepers {
public:
    void start()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) CPU_SET(0, &allowed);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) sleepers_.push_back(std::make_unique<One>(cpu));
        for (auto& one : sleepers_)
            one->thread = std::thread([this, &one = *one] { loop(one); });
    }
    void stop()
    {
        running_ = false;
        for (auto& one : sleepers_)
            one->thread.join();
    }
    // The worst lateness not spent waiting for a CPU since the last call, in ms, of the sleeper on
    // each CPU (by CPU number).
    std::map<int, double> take()
    {
        std::map<int, double> worst;
        for (auto& one : sleepers_)
            worst[one->cpu] = double(one->worstUs.exchange(0)) / 1000.0;
        return worst;
    }

private:
    struct One {
        explicit One(int cpu) : cpu(cpu) {}
        int cpu;
        std::atomic<long> worstUs{0}; // since the last take()
        std::thread thread;
    };
    void loop(One& one)
    {
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(one.cpu, &only);
        ::pthread_setaffinity_np(::pthread_self(), sizeof only, &only);
        const tarnwick::ThreadAccount account;
        const auto waitedNs = [&account] { return static_cast<long long>(account.now().waited); };
        while (running_) {
            const long long waitedBefore = waitedNs();
            const auto before = Clock::now();
            std::this_thread::sleep_for(10ms);
            const long long lateNs =
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before).count() -
                10'000'000;
            const long us = long(std::max(0LL, lateNs - (waitedNs() - waitedBefore)) / 1000);
            for (long worst = one.worstUs; us > worst && !one.worstUs.compare_exchange_weak(worst, us);) {
            }
        }
    }

    std::atomic<bool> running_{true};
    std::vector<std::unique_ptr<One>> sleepers_;
};

// How late the machine was where a stall happened: the sleepers on the CPUs the program named
// (its main thread before and after the stall), in this second and the one before; every CPU when
// it named none.
double machineLateness(const std::map<int, double>& now, const std::map<int, double>& before,
                       std::pair<int, int> cpus)
{
    double worst = 0;
    const auto on = [&](int cpu) {
        for (const auto* second : {&now, &before})
            if (const auto found = second->find(cpu); found != second->end())
                worst = std::max(worst, found->second);
    };
    if (cpus.first < 0 && cpus.second < 0) {
        for (const auto* second : {&now, &before})
            for (const auto& [cpu, ms] : *second)
                worst = std::max(worst, ms);
        return worst;
    }
    if (cpus.first >= 0) on(cpus.first);
    if (cpus.second >= 0) on(cpus.second);
    return worst;
}

struct Flood {
    int port = 0;
    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<long> valid{0}, refused{0}, maxSize{0}, sendFailures{0};
    std::string lastColour; // read once the thread has ended
    std::thread thread;
    std::mt19937 random;

    static std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

    void start(unsigned seed)
    {
        random.seed(seed);
        running = true;
        thread = std::thread([this] { loop(); });
    }
    void loop()
    {
        int fd = 0, ignored = 0;
        fd = udpSocket(ignored);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(std::uint16_t(port));
        const auto send = [&](const std::vector<std::uint8_t>& b) {
            if (sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) !=
                ssize_t(b.size()))
                ++sendFailures;
        };
        // Valid commands that leave the pass's timing alone.
        const std::vector<std::vector<std::uint8_t>> quiet = {
            OSCMessage{"/clock/direction", {std::string("forward")}}.packet(),
            OSCMessage{"/clock/start/time", {std::string("00:00:00")}}.packet(),
            OSCMessage{"/clock/multiplier", {1000.0f}}.packet(),
        };
        // Every way a datagram is refused: not OSC at all, broken OSC, and OSC that is no command.
        std::vector<std::vector<std::uint8_t>> refusedShapes = {
            {},                                   // empty
            {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01}, // not OSC
            [] {                                  // cut inside its argument
                auto cut = OSCMessage{"/clock/start/time", {std::string("09:00:00")}}.packet();
                cut.resize(cut.size() - 6);
                return cut;
            }(),
            bytes(std::string("/clock\0\1,\0\0\0", 12)),                 // padding that is not zero
            bytes(std::string("clock/start\0,\0\0\0", 16)),              // no leading slash
            bytes(std::string("/clock/start\0\0\0\0\0\0\0\0", 20)),      // no comma in the type tags
            bytes(std::string("/clock/stop\0,X\0\0", 16)),               // unknown type tag
            bytes(std::string("/clock/multiplier\0\0\0,i\0\0\0\0", 26)), // integer cut short
            bytes(std::string("/clock/face/colour\0\0,s\0\0#FF66", 29)), // string without its end
            bytes(std::string("#bundle\0\0\0\0\0\0\0\0\1", 16)),         // a bundle
            OSCMessage{"/clock/nothing", {std::int32_t(1)}}.packet(),
            OSCMessage{"/clock/start", {std::int32_t(1)}}.packet(),
            OSCMessage{"/clock/multiplier", {std::string("fast")}}.packet(),
            OSCMessage{"/clock/multiplier", {0.0f}}.packet(),
            OSCMessage{"/clock/face/colour", {std::string("red")}}.packet(),
            OSCMessage{"/clock/start/time", {std::string("25:00:00")}}.packet(),
            OSCMessage{"/clock/catchup", {2.0f}}.packet(),
            OSCMessage{"/clock/direction", {std::string("sideways")}}.packet(),
            OSCMessage{"/clock/mode/playback", {0.5f}}.packet(),
        };
        // The largest datagram a packet may be: a well-formed message no command accepts, and noise.
        std::vector<std::uint8_t> largest =
            OSCMessage{"/clock/face/colour", {std::string(65'480, 'x')}}.packet();
        largest.resize(tarnwick::maxOSCPacketSize, 0);
        std::vector<std::uint8_t> noise(tarnwick::maxOSCPacketSize);
        for (auto& b : noise)
            b = std::uint8_t(random());

        const int perMs = floodRate / 1000;
        auto next = Clock::now();
        long ms = 0;
        while (!stopRequested) {
            std::this_thread::sleep_until(next);
            next += 1ms;
            ++ms;
            for (int k = 0; k < perMs; ++k) {
                if (k == 0 && ms % 50 == 0) { // 20 a second, half of each kind
                    send(ms % 100 == 0 ? largest : noise);
                    ++maxSize;
                } else if (k < 8) {
                    if (k == 1) {
                        char colour[8];
                        std::snprintf(colour, sizeof colour, "#%06X", unsigned(random() & 0xFFFFFF));
                        send(OSCMessage{"/clock/face/colour", {std::string(colour)}}.packet());
                        lastColour = colour;
                    } else {
                        send(quiet[std::size_t(k) % quiet.size()]);
                    }
                    ++valid;
                } else {
                    send(refusedShapes[std::size_t(random()) % refusedShapes.size()]);
                    ++refused;
                }
            }
        }
        close(fd);
        running = false;
    }
};

// ---- The fake QLab peer -------------------------------------------------------------------------

struct QLabPeer {
    enum class Way { answer, refuse, silent, drop };
    struct Connection {
        int fd = -1;
        Way way = Way::answer;
        Clock::time_point since, dropAt;
        std::vector<std::uint8_t> input;
        bool loggedIn = false;
        int last = -1;
    };
    int listenFd = -1;
    int port = 0;
    std::atomic<bool> running{true};
    std::thread thread;
    std::mutex lock;
    std::map<Way, long> ways;
    long messages = 0, undecodable = 0, outOfOrder = 0, logins = 0, badLogins = 0;
    std::optional<Clock::time_point> refusedAt;
    Clock::time_point lastAccept;
    std::mt19937 random;

    void start(unsigned seed)
    {
        random.seed(seed);
        listenFd = loopbackTcpSocket(port, true);
        listen(listenFd, 8);
        thread = std::thread([this] { loop(); });
    }

    void reply(Connection& c, const std::string& json)
    {
        const auto frame = Framing::frame(OSCMessage{"/reply/workspace/SOAK/connect", {json}}.packet());
        [[maybe_unused]] const ssize_t n = send(c.fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    }

    // One whole frame from program B.
    void frame(Connection& c, std::span<const std::uint8_t> bytes)
    {
        if (bytes.empty()) return;
        const auto packet = Framing::packet(bytes);
        const auto m = packet ? OSCMessage::fromPacket(*packet) : std::nullopt;
        std::lock_guard guard(lock);
        if (!m) {
            ++undecodable;
            return;
        }
        if (!c.loggedIn) {
            c.loggedIn = true;
            ++logins;
            if (m->address != "/workspace/SOAK/connect") ++badLogins;
            if (c.way == Way::answer) reply(c, R"({"status":"ok","data":"ok:view|edit|control"})");
            if (c.way == Way::refuse) {
                reply(c, R"({"status":"denied"})");
                refusedAt = Clock::now();
            }
            return;
        }
        ++messages;
        if (m->address == "/soak/qlab" && m->arguments.size() == 1 &&
            std::holds_alternative<std::int32_t>(m->arguments[0])) {
            const int i = std::get<std::int32_t>(m->arguments[0]);
            // The face wraps after a day (86.4 s at 1000x): a big step back starts a new day.
            if (i <= c.last && c.last - i < 500) ++outOfOrder;
            c.last = i;
        }
    }

    void loop()
    {
        std::vector<Connection> connections;
        while (running) {
            std::vector<pollfd> polls{{listenFd, POLLIN, 0}};
            for (auto& c : connections)
                polls.push_back({c.fd, POLLIN, 0});
            poll(polls.data(), polls.size(), 50);
            if (polls[0].revents & POLLIN) {
                Connection c;
                c.fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c.fd >= 0) {
                    const unsigned pick = random() % 10;
                    c.way = pick < 5   ? Way::answer
                            : pick < 6 ? Way::refuse
                            : pick < 8 ? Way::silent
                                       : Way::drop;
                    c.since = Clock::now();
                    // Answered connections are dropped too, after a while, so that B reconnects.
                    c.dropAt = c.since + std::chrono::milliseconds(
                                             c.way == Way::drop ? random() % 1500 : 2000 + random() % 8000);
                    std::lock_guard guard(lock);
                    ++ways[c.way];
                    lastAccept = c.since;
                    connections.push_back(std::move(c));
                }
            }
            for (std::size_t i = 1; i < polls.size(); ++i) {
                Connection& c = connections[i - 1];
                if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                std::uint8_t buffer[16384];
                const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    close(c.fd);
                    c.fd = -1;
                    continue;
                }
                c.input.insert(c.input.end(), buffer, buffer + n);
                std::size_t begin = 0;
                for (std::size_t at = 0; at < c.input.size(); ++at)
                    if (c.input[at] == Framing::end) {
                        frame(c, std::span(c.input).subspan(begin, at - begin));
                        begin = at + 1;
                    }
                c.input.erase(c.input.begin(), c.input.begin() + std::ptrdiff_t(begin));
            }
            const auto now = Clock::now();
            for (auto& c : connections)
                if (c.fd >= 0 && (c.way == Way::drop || c.way == Way::answer) && now >= c.dropAt) {
                    close(c.fd);
                    c.fd = -1;
                }
            std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
        }
        for (auto& c : connections)
            close(c.fd);
        close(listenFd);
    }
};

// ---- Stock feed and timecode consumers ---------------------------------------------------------

constexpr const char* ltcSource = "Tarnwick LTC";

struct Consumers {
    struct One {
        Child child;
        std::string feed;
        Clock::time_point until;
        bool counted;     // asked for a number of frames or buffers: ends by itself once they came
        std::string file; // what a recorder writes, removed when it is stopped
    };
    bool audio = false; // the timecode source rather than the video feeds
    std::vector<One> alive;
    long started = 0, finishedWithFrames = 0, detached = 0, killed = 0, failed = 0;
    double cpu = 0; // seconds, of the receivers that have ended
    std::vector<std::string> env;
    std::string log;
    std::string recordings; // the folder for recorders' files

    static const std::vector<std::string>& feeds()
    {
        static const std::vector<std::string> names{"Clock Face", "Digital Clock", "Image"};
        return names;
    }
    static Child receiver(const std::string& feed, bool counted, const std::vector<std::string>& env,
                          const std::string& log)
    {
        std::vector<std::string> argv{"gst-launch-1.0", "-q", "pipewiresrc", "target-object=" + feed};
        if (counted) argv.push_back("num-buffers=30");
        for (const char* part : {"!", "video/x-raw,format=BGRA", "!", "fakesink", "sync=false"})
            argv.push_back(part);
        return spawn(argv, env, false, log);
    }
    // A stock audio receiver of the timecode: GStreamer, or the recorder the README names.
    static Child ltcReceiver(bool counted, const std::vector<std::string>& env, const std::string& log)
    {
        std::vector<std::string> argv{"gst-launch-1.0", "-q", "pipewiresrc",
                                      std::string("target-object=") + ltcSource};
        if (counted) argv.push_back("num-buffers=50");
        for (const char* part : {"!", "audio/x-raw,format=F32LE,channels=1", "!", "fakesink", "sync=false"})
            argv.push_back(part);
        return spawn(argv, env, false, log);
    }
    static Child ltcRecorder(const std::string& file, const std::vector<std::string>& env,
                             const std::string& log)
    {
        return spawn({"pw-record", "--target", ltcSource, "--channels", "1", "--rate", "48000", "--format",
                      "f32", file},
                     env, false, log);
    }
    void attach(std::mt19937& random)
    {
        if (alive.size() >= (audio ? 2u : 4u)) return;
        const auto until = Clock::now() + std::chrono::milliseconds(1000 + random() % 7000);
        if (audio) {
            const unsigned pick = random() % 3;
            One one{{}, ltcSource, until, pick == 0, {}};
            if (pick == 2) {
                one.file = recordings + "/ltc-" + std::to_string(started) + ".wav";
                one.child = ltcRecorder(one.file, env, log);
            } else {
                one.child = ltcReceiver(one.counted, env, log);
            }
            if (one.child.pid > 0) {
                ++started;
                alive.push_back(std::move(one));
            }
            return;
        }
        const std::string feed = feeds()[random() % 3];
        const bool counted = feed != "Image" && random() % 2;
        One one{receiver(feed, counted, env, log),
                feed,
                Clock::now() + std::chrono::milliseconds(1000 + random() % 7000),
                counted,
                {}};
        if (one.child.pid > 0) {
            ++started;
            alive.push_back(std::move(one));
        }
    }
    void tend(std::mt19937& random)
    {
        const auto now = Clock::now();
        for (auto& one : alive) {
            int status = 0;
            if (exited(one.child, &status, &cpu)) {
                if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    ++finishedWithFrames;
                else
                    ++failed;
            } else if (now >= one.until) {
                // Detached as a user closes a receiver, or killed outright (which leaves its
                // buffers marked busy until the feed's node is suspended).
                const bool hard = random() % 3 == 0;
                stop(one.child, hard ? SIGKILL : SIGINT, &cpu);
                ++(hard ? killed : detached);
            }
            if (one.child.pid <= 0 && !one.file.empty()) unlink(one.file.c_str());
        }
        std::erase_if(alive, [](const One& one) { return one.child.pid <= 0; });
    }
    void stopAll()
    {
        for (auto& one : alive) {
            stop(one.child, SIGINT, &cpu);
            if (!one.file.empty()) unlink(one.file.c_str());
        }
        alive.clear();
    }
};

// ---- Web-view viewers -------------------------------------------------------------------------------

// Browsers coming and going: each of a few places visits the page, keeps its socket open a few
// seconds, leaves (closing, dropping or resetting the connection), and comes back after a pause.
struct WebViewers {
    int port = 0;
    std::atomic<bool> running{true};
    std::vector<std::thread> threads;
    std::mutex lock;
    long visits = 0, pages = 0, sockets = 0, closed = 0, dropped = 0, failed = 0;
    long face = 0, state = 0, sync = 0, other = 0;
    double cpu = 0;                       // seconds, of the viewers' threads
    std::map<std::string, long> failures; // why, and how often

    void record(const tarnwick::soak::Visit& v)
    {
        std::lock_guard guard(lock);
        ++visits;
        pages += v.pageServed;
        sockets += v.socketOpen;
        closed += v.closedCleanly;
        dropped += v.dropped;
        face += v.face;
        state += v.state;
        sync += v.sync;
        other += v.other;
        if (!v.failure.empty()) {
            ++failed;
            if (failures.size() < 20) ++failures[v.failure];
        }
    }
    void start(unsigned seed, int places)
    {
        for (int i = 0; i < places; ++i)
            threads.emplace_back([this, seed, i] {
                std::mt19937 random(seed + unsigned(i));
                while (running) {
                    const auto pause = Clock::now() + std::chrono::milliseconds(500 + random() % 2500);
                    while (running && Clock::now() < pause)
                        std::this_thread::sleep_for(50ms);
                    if (!running) break;
                    const unsigned how = random() % 4;
                    using tarnwick::soak::Leave;
                    const Leave leave = how < 2 ? Leave::close : how == 2 ? Leave::drop : Leave::reset;
                    record(tarnwick::soak::visitWebView(port,
                                                        std::chrono::milliseconds(1000 + random() % 5000),
                                                        leave, random() % 4 == 0, random));
                }
                rusage usage{};
                getrusage(RUSAGE_THREAD, &usage);
                std::lock_guard guard(lock);
                cpu += cpuOf(usage);
            });
    }
    void stopAll()
    {
        running = false;
        for (auto& t : threads)
            t.join();
        threads.clear();
    }
};

// A real browser's visit now and then (tests/soak/browser-visit.js: Chromium through puppeteer),
// on a thread of its own: a launch costs a few seconds of CPU, so once in each period.
struct BrowserVisits {
    std::string script; // empty: no browser on this machine
    std::atomic<bool> busy{false};
    std::thread thread;
    std::mutex lock;
    long visits = 0, shown = 0, frames = 0;
    double longestMs = 0, cpu = 0; // cpu: seconds, of node and the browser it started
    std::vector<std::string> failures;

    void visit(const std::string& url)
    {
        if (script.empty() || busy) return;
        if (thread.joinable()) thread.join();
        busy = true;
        thread = std::thread([this, url] {
            // At the lowest priority: a viewer's browser runs on a phone or a screen of its own, not
            // on the show machine, so it must not take the program's CPU here.
            Child node = spawn({"nice", "-n", "19", "node", script, url, "3"}, {}, true, "/dev/null");
            std::string buffered;
            const std::string line = readLine(node.out, buffered, 60'000).value_or("(no answer within 60 s)");
            double used = 0;
            for (int i = 0; i < 100 && !exited(node, nullptr, &used); ++i)
                std::this_thread::sleep_for(50ms);
            stop(node, SIGTERM, &used);
            std::lock_guard guard(lock);
            cpu += used;
            ++visits;
            if (line.find(R"("connected":true)") != std::string::npos) {
                ++shown;
                if (const auto at = line.find(R"("frames":)"); at != std::string::npos)
                    frames += std::atol(line.c_str() + at + 9);
                if (const auto at = line.find(R"("ms":)"); at != std::string::npos)
                    longestMs = std::max(longestMs, std::atof(line.c_str() + at + 5));
            } else {
                failures.push_back(line);
            }
            busy = false;
        });
    }
    void finish()
    {
        if (thread.joinable()) thread.join();
    }
};

// ---- PipeWire, restartable ------------------------------------------------------------------------

struct PipeWire {
    std::string runtime;
    std::string sessionManager; // scripts/private-wireplumber: WirePlumber for this session alone
    Child daemon, manager;
    std::string log;
    bool available = false;

    bool start()
    {
        const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime,
                                           "DBUS_SESSION_BUS_ADDRESS=", "PIPEWIRE_REMOTE="};
        daemon = spawn({"pipewire"}, env, false, log);
        bool up = false;
        for (int i = 0; i < 100 && !up; ++i) {
            std::this_thread::sleep_for(100ms);
            up = std::system(("XDG_RUNTIME_DIR=" + runtime + " pw-cli info 0 >/dev/null 2>&1").c_str()) == 0;
        }
        if (!up) return false;
        // The session bus lives as long as WirePlumber, whose own pid is kept to stop it first.
        unlink((runtime + "/wireplumber.pid").c_str());
        manager = spawn({sessionManager, runtime}, env, false, log);
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(100ms);
            // WirePlumber 0.5 adds its profile to its client's name.
            if (std::system(
                    ("XDG_RUNTIME_DIR=" + runtime + " pw-cli ls Client 2>/dev/null | grep -q '\"WirePlumber'")
                        .c_str()) == 0)
                return available = true;
        }
        return false;
    }
    void stopManager()
    {
        std::ifstream file(runtime + "/wireplumber.pid");
        pid_t pid = 0;
        if (file >> pid && pid > 0 && manager.pid > 0) kill(pid, SIGTERM);
        stop(manager);
    }
    // The daemon dies as in a crash; the session manager goes with it, as on a desktop.
    void crash()
    {
        stop(daemon, SIGKILL);
        stopManager();
    }
    void stopAll()
    {
        stopManager();
        stop(daemon);
    }
};

// ---- Faults ---------------------------------------------------------------------------------------

int run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string quoted(const std::string& path)
{
    std::string out = "'";
    for (char c : path)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Fills a disk to the last byte; the file is removed to free it again.
void fill(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::vector<char> block(1 << 16, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    for (char c = 0; write(fd, &c, 1) > 0;) {
    }
    close(fd);
}

void copyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // In place: a bind mount follows the file, not its name.
    const int fd = open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t n = write(fd, bytes.data(), bytes.size());
    close(fd);
}

// ---- What the user was shown ----------------------------------------------------------------------

struct Shown {
    std::string program, field, text;
    long times = 0;
    std::string why; // empty when nothing in the run explains it
};

std::string explain(const std::string& program, const std::string& field, const std::string& text)
{
    const auto starts = [&](const char* prefix) { return text.rfind(prefix, 0) == 0; };
    if (field == "listen" && (starts("Listening on UDP port ") || text == "Starting receiver…" ||
                              (program == "B" && text == "Receiving off")))
        return "status";
    if (field == "received" && starts("Received /clock/")) return "status";
    if (field == "received" &&
        (text == "Invalid OSC message." || starts("Unknown OSC command or invalid arguments.")))
        return "the refused datagrams";
    if (field == "send" && (starts("Sent /soak/") || text == "Connected to QLab.")) return "status";
    if (program == "B" && field == "send" &&
        (text == "QLab rejected the workspace ID or OSC passcode." ||
         text == "QLab did not confirm the OSC passcode." || text == "QLab closed the OSC connection." ||
         text == "The remote host closed the connection" || text == "Connection refused"))
        return "the peer's refusals, silences and drops";
    if (field == "file" &&
        (text == "This file does not contain valid Tarnwick settings." ||
         text == "This settings file uses an unsupported version." || text == "No such file or directory"))
        return "the refused settings files";
    if (field == "image" &&
        (text.find("space") != std::string::npos || text.find("full") != std::string::npos))
        return "the full data disk";
    if (field == "clock" && text == "System clock not synchronised")
        return "this machine's clock (not synchronised)";
    // Without a window the web view's state goes to the log as well.
    if ((field == "web" || field == "log") && starts("Serving the clock at http://")) return "status";
    if (field == "feeds") return "the PipeWire daemon's restart (must not last: see the final feed check)";
    // Without a window the program writes the timecode's state to its log.
    if (field == "log" && text == "Sending 25 fps LTC") return "status";
    if (field == "log" &&
        (text == "Timecode stopped: the PipeWire daemon went away. Trying again every 2 seconds." ||
         text == "Could not send timecode: no PipeWire daemon is running."))
        return "the PipeWire daemon's restart (must not last: see the final timecode check)";
    if (field == "log" && text == "System clock not synchronised")
        return "this machine's clock (not synchronised)";
    return {};
}

// Set by SIGINT or SIGTERM: the run ends early but still stops everything it started.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int)
{
    interrupted = 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string program = arg(args, "--program");
    const std::string work = arg(args, "--work");
    const std::string sessionManager = arg(args, "--session-manager");
    const int duration = std::atoi(arg(args, "--duration", "60").c_str());
    const bool remountConfig = flag(args, "--remount-config");
    const bool fillData = flag(args, "--fill-data");
    const std::string localtime = arg(args, "--localtime");
    const unsigned seed = unsigned(std::atol(arg(args, "--seed", "1").c_str()));
    const std::string browserScript = arg(args, "--browser-visit");
    // For measuring what they cost: A still sends timecode and serves the web view, but nothing
    // here receives them.
    const bool outputsConsumed = !flag(args, "--unconsumed-outputs");
    // The budgets (the longest stall of the program's own, commands lost to drops at a listener
    // the program could not read fast enough, memory growth) depend on what else the machine runs
    // and on the run's length: for a short run on a shared machine they are reported and the run
    // is judged on its rules alone.
    const bool budgetsReported = flag(args, "--budgets-reported");
    if (program.empty() || work.empty() || sessionManager.empty() || duration < 20) {
        std::fprintf(
            stderr, "usage: tarnwick-soak --program PATH --work DIR --session-manager SCRIPT "
                    "--duration SECONDS(>=20) [--remount-config] [--fill-data] [--localtime FILE] [--seed N] "
                    "[--budgets-reported]\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::mt19937 random(seed);
    const auto begin = Clock::now();
    const auto elapsed = [&] { return seconds(Clock::now() - begin); };
    const auto say = [&](const std::string& line) {
        std::printf("[%6.1f s] %s\n", elapsed(), line.c_str());
        std::fflush(stdout);
    };

    // Folders: A's and B's preferences, A's data (the script may have put it on a small disk).
    const std::string configA = work + "/config", configB = work + "/config-b", data = work + "/data";
    const std::string runtime = work + "/runtime";
    mkdir((configA + "/Tarnwick").c_str(), 0755);
    mkdir(configB.c_str(), 0755);
    mkdir((configB + "/Tarnwick").c_str(), 0755);
    mkdir(data.c_str(), 0755);
    mkdir(runtime.c_str(), 0700);

    TimedReceiver timed;
    timed.start();
    const int listenPort = freeUdpPort();
    QLabPeer qlab;
    qlab.start(seed + 1);

    writeText(configA + "/Tarnwick/Tarnwick.conf",
              "[General]\nautomaticallyCheckForMacUpdates=false\noscReceiveEnabled=true\noscListenPort=" +
                  std::to_string(listenPort) +
                  "\noscSendEnabled=true\noscDestinationHost=127.0.0.1\noscDestinationPort=" +
                  std::to_string(timed.port) +
                  "\nsyphonEnabled=true\nsyphonDigitalEnabled=true\nsyphonImageEnabled=true\n");
    writeText(configB + "/Tarnwick/Tarnwick.conf",
              "[General]\nautomaticallyCheckForMacUpdates=false\noscSendEnabled=true\noscDestinationHost=127."
              "0.0.1\n"
              "oscDestinationPort=" +
                  std::to_string(qlab.port) + "\noscDestinationType=QLab (TCP)\nqlabOSCWorkspace=SOAK\n");
    const std::string passFile = work + "/pass.json", qlabFile = work + "/qlab.json";
    // A also sends timecode and serves the web view, switched on by its pass's file.
    const int webPort = freeTcpPort();
    writeText(passFile, settingsFile(1000, timedCount, timedStep, "/soak/timed",
                                     R"("timecodeEnabled":true,"webViewEnabled":true,"webViewPort":)" +
                                         std::to_string(webPort) + ","));
    writeText(qlabFile, settingsFile(1000, 1000, 50, "/soak/qlab"));
    writeText(work + "/broken.json", "{\"version\": 1, \"color\": [");
    writeText(work + "/newer.json", "{\"version\": 2}");
    {
        // Larger than any settings file may be: refused before it is read.
        std::ofstream big(work + "/huge.json", std::ios::binary);
        big << "{\"version\":1,\"x\":\"" << std::string(5 << 20, 'x') << "\"}";
    }
    const std::vector<std::string> refusedFiles{work + "/broken.json", work + "/newer.json",
                                                work + "/huge.json", work + "/absent.json"};
    const std::string picture = work + "/picture.png";
    run("convert -size 640x360 plasma:fractal -seed " + std::to_string(seed) + " " + quoted(picture));

    PipeWire pipewire{runtime, sessionManager, {}, {}, work + "/pipewire.log"};
    if (!pipewire.start()) say("PipeWire did not start: the feeds run without consumers (see pipewire.log)");

    const auto programEnv = [&](const std::string& config) {
        return std::vector<std::string>{"XDG_CONFIG_HOME=" + config,         "XDG_DATA_HOME=" + data,
                                        "XDG_STATE_HOME=" + data + "/state", "XDG_RUNTIME_DIR=" + runtime,
                                        "TARNWICK_TRACE_CONTROL=1",          "QT_QPA_PLATFORM=offscreen",
                                        "DBUS_SESSION_BUS_ADDRESS=",         "PIPEWIRE_REMOTE="};
    };
    Program a{"A", spawn({program, "--headless", passFile}, programEnv(configA), true, work + "/a.log"), {}};
    auto passStart = Clock::now();
    Program b{
        "B", spawn({program, "--headless", qlabFile}, programEnv(configB + ""), true, work + "/b.log"), {}};
    std::vector<std::string> problems;
    if (a.ask("status").rfind("status", 0) != 0 || b.ask("status").rfind("status", 0) != 0) {
        std::fprintf(stderr, "the program did not start; see %s/a.log and b.log\n", work.c_str());
        return 1;
    }
    say("program A (show machine) pid " + std::to_string(a.child.pid) + ", program B (QLab sender) pid " +
        std::to_string(b.child.pid));

    Consumers consumers;
    consumers.env = {"XDG_RUNTIME_DIR=" + runtime, "DBUS_SESSION_BUS_ADDRESS=", "PIPEWIRE_REMOTE="};
    consumers.log = work + "/consumers.log";
    Consumers ltc;
    ltc.audio = true;
    ltc.env = consumers.env;
    ltc.log = consumers.log;
    ltc.recordings = work;
    WebViewers web;
    web.port = webPort;
    BrowserVisits browser;
    browser.script = outputsConsumed ? browserScript : std::string();
    long browserIn = -1;

    Flood flood;
    flood.port = listenPort;
    // A's listener binds 0.1 s after start; its command count before the flood is the baseline.
    std::this_thread::sleep_for(500ms);
    const auto commandsOf = [](const std::string& status) {
        const auto at = status.find(" commands ");
        return at == std::string::npos ? -1L : std::atol(status.c_str() + at + 10);
    };
    const long commandsBefore = commandsOf(a.ask("status"));
    const long dropsBefore = tarnwick::test::kernelDrops(listenPort);
    flood.start(seed + 2);
    BareSleepers sleepers;
    sleepers.start();
    std::map<int, double> bareBefore;
    double bareMax = 0, programMax = 0;
    if (outputsConsumed) web.start(seed + 3, 2);

    // The run, in steps of 50 ms.
    const double warmup = std::min(90.0, duration * 0.25);
    const double period = std::min(double(duration), 600.0);
    std::optional<long> rssWarm;
    ResidentParts partsWarm;
    double cpuWarm = 0, wallWarm = 0;
    // The longest stalls, and the longest less the time the thread waited for a CPU (the machine's).
    double stallMax = 0, stallMaxB = 0, ownMax = 0, ownMaxB = 0;
    double fileActionMax = 0, fileActionOwnMax = 0;
    bool fileAction = false; // since the last status
    struct Stall {
        double at, ms, own, ran; // ran: of own, the time on a CPU (the rest blocked, as in a disk sync)
        double bare, b;          // the bare threads' lateness on A's CPUs, B's own stall, about then
        std::string during;      // what this run did in that second
    };
    std::vector<Stall> stalls;
    std::string actions; // since the last status
    double longestPassLoadMs = 0, longestImportMs = 0;
    const auto timedAsk = [&](const std::string& command, double& longest) {
        const auto before = Clock::now();
        std::string answer = a.ask(command);
        longest = std::max(longest, seconds(Clock::now() - before) * 1000);
        return answer;
    };
    long passes = 0, passFailures = 0;
    long firedTotal = 0, expectedTotal = 0;
    std::vector<std::string> passLines;
    long loadsOk = 0, loadsRefused = 0, loadProblems = 0, imports = 0, importRefused = 0, removes = 0;
    long faultsPw = 0, faultsReadOnly = 0, faultsFull = 0, faultsZone = 0;
    long bRestarts = 0, rejectionsRespected = 0, rejectionsIgnored = 0;
    int lastSecond = -1;
    // Due times, so that a slow second skips nothing.
    double nextLoad = 10, nextImport = 2, nextRemove = 17;
    long loadIndex = 0;
    bool readOnly = false, full = false, zoneChanged = false;
    bool pipewireDown = false;
    long pipewireCrashedIn = -1;
    Clock::time_point pipewireBack;
    std::string zoneOriginal;
    if (!localtime.empty()) {
        std::ifstream in(localtime, std::ios::binary);
        zoneOriginal.assign(std::istreambuf_iterator<char>(in), {});
    }
    long maxRss = 0;

    const auto finishPass = [&](bool whole) {
        const Pass p = timed.take();
        if (!whole) return;
        ++passes;
        firedTotal += p.fired;
        expectedTotal += timedCount;
        const bool ok = p.fired == timedCount && p.duplicates == 0 && p.outOfOrder == 0;
        passFailures += !ok;
        char line[160];
        std::snprintf(line, sizeof line, "pass %ld: fired %d of %d, duplicates %d, out of order %d%s", passes,
                      p.fired, timedCount, p.duplicates, p.outOfOrder, ok ? "" : "  <- BROKEN");
        passLines.push_back(line);
        say(line);
    };

    while (elapsed() < duration && !interrupted) {
        std::this_thread::sleep_for(50ms);
        const double t = elapsed();
        const int second = int(t);
        consumers.tend(random);
        ltc.tend(random);
        if (random() % 60 == 0 && pipewire.available && !pipewireDown) consumers.attach(random);
        if (random() % 60 == 0 && pipewire.available && !pipewireDown && outputsConsumed) ltc.attach(random);

        // The pass: restarted every minute by loading its settings file.
        if (seconds(Clock::now() - passStart) >= passSeconds) {
            finishPass(true);
            const std::string answer = timedAsk("load " + passFile, longestPassLoadMs);
            actions += " pass restarted (its settings loaded);";
            fileAction = true;
            passStart = Clock::now();
            if (answer == "ok")
                ++loadsOk;
            else {
                ++loadProblems;
                problems.push_back("loading the pass's settings file: " + answer);
            }
        }
        if (second != lastSecond) {
            lastSecond = second;
            const std::string statusA = a.ask("status"), statusB = b.ask("status");
            double ms = 0, own = 0, ownB = 0;
            // A pause of the machine falls in this second or the one before, as the probes see them.
            const std::map<int, double> bare = sleepers.take();
            for (const auto& [cpu, ms] : bare)
                bareMax = std::max(bareMax, ms);
            if (std::sscanf(statusB.c_str(), "status stall-ms %lf own-ms %lf", &ms, &ownB) == 2) {
                stallMaxB = std::max(stallMaxB, ms);
                ownMaxB = std::max(ownMaxB, ownB);
            }
            std::pair<int, int> cpus{-1, -1};
            if (const auto at = statusA.find(" cpus "); at != std::string::npos)
                std::sscanf(statusA.c_str() + at, " cpus %d,%d", &cpus.first, &cpus.second);
            const double machine = machineLateness(bare, bareBefore, cpus);
            bareBefore = bare;
            if (std::sscanf(statusA.c_str(), "status stall-ms %lf own-ms %lf", &ms, &own) == 2) {
                programMax = std::max(programMax, own - machine);
                // Pictures and settings files are decoded and written away from the main loop, so
                // the seconds with an operator's file action are held to the same budget; their
                // longest stall is also shown on its own.
                stallMax = std::max(stallMax, ms);
                ownMax = std::max(ownMax, own);
                if (fileAction) {
                    fileActionMax = std::max(fileActionMax, ms);
                    fileActionOwnMax = std::max(fileActionOwnMax, own);
                }
                fileAction = false;
                if (ms > stallBudgetMs) {
                    const auto ranAt = statusA.find(" ran-ms ");
                    const double ran =
                        ranAt == std::string::npos ? -1 : std::atof(statusA.c_str() + ranAt + 8);
                    if (browser.busy) actions += " a browser visiting the web view;";
                    stalls.push_back(
                        {t, ms, own, ran, machine, ownB, actions.empty() ? " nothing of ours" : actions});
                    char line[300];
                    std::snprintf(
                        line, sizeof line,
                        "program A's main loop stalled %.1f ms (%.1f ms of it not waiting for a "
                        "CPU, of which %.1f ms on one; a bare thread on its CPU was late %.1f ms, B "
                        "stalled %.1f ms); in that second:",
                        ms, own, stalls.back().ran, machine, ownB);
                    say(line + stalls.back().during);
                }
            } else {
                problems.push_back("program A stopped answering: " + statusA);
                break;
            }
            actions.clear();
            long rss = rssKb(a.child.pid);
            maxRss = std::max(maxRss, rss);
            if (!rssWarm && t >= warmup) {
                // Measured without receivers: their buffers come and go with them.
                consumers.stopAll();
                ltc.stopAll();
                std::this_thread::sleep_for(2s);
                rss = rssKb(a.child.pid);
                rssWarm = rss;
                partsWarm = residentParts(a.child.pid);
                cpuWarm = cpuSeconds(a.child.pid);
                wallWarm = t;
            }

            // A settings file every 10 s between the passes' own: each refused, none changing anything.
            const int inPass = int(seconds(Clock::now() - passStart));
            if (t >= nextLoad && (nextLoad += 10) && inPass >= 5 && inPass <= passSeconds - 5) {
                const std::string file = refusedFiles[std::size_t(loadIndex++) % refusedFiles.size()];
                const std::string answer = a.ask("load " + file);
                actions += " a refused settings file;";
                fileAction = true;
                if (answer.rfind("error ", 0) == 0)
                    ++loadsRefused;
                else {
                    ++loadProblems;
                    problems.push_back("loading " + file + " did not fail: " + answer);
                }
            }
            // A still picture every 30 s, removed 15 s later.
            if (t >= nextImport) {
                nextImport += 30;
                const std::string answer = timedAsk("import " + picture, longestImportMs);
                actions += " picture imported;";
                fileAction = true;
                answer == "ok" ? ++imports : ++importRefused;
                if (answer != "ok" && !full) problems.push_back("importing the picture: " + answer);
            }
            if (t >= nextRemove) {
                nextRemove += 30;
                const std::string answer = a.ask("remove-image");
                actions += " picture removed;";
                fileAction = true;
                if (answer == "ok")
                    ++removes;
                else
                    problems.push_back("removing the picture: " + answer);
            }

            // Faults, at the same places of every period.
            const double phase = std::fmod(t, period) / period;
            const long periodIndex = long(t / period);
            if (phase >= 0.20 && pipewireCrashedIn != periodIndex && pipewire.available && !pipewireDown) {
                pipewireCrashedIn = periodIndex;
                say("fault: the PipeWire daemon killed");
                actions += " fault: the PipeWire daemon killed;";
                consumers.stopAll();
                ltc.stopAll();
                pipewire.crash();
                pipewireDown = true;
                pipewireBack = Clock::now() + 2s;
                ++faultsPw;
            }
            if (pipewireDown && Clock::now() >= pipewireBack) {
                pipewireDown = false;
                say(pipewire.start() ? "fault over: the PipeWire daemon restarted"
                                     : "the PipeWire daemon did not come back");
            }
            if (phase >= 0.55 && browserIn != periodIndex) {
                browserIn = periodIndex;
                browser.visit("http://127.0.0.1:" + std::to_string(webPort) + "/");
            }
            if (remountConfig && !readOnly && phase >= 0.35 && phase < 0.45) {
                say("fault: the preferences made unwritable (their folder remounted read-only)");
                actions += " fault: the preferences made unwritable;";
                readOnly = run("mount -o remount,ro " + quoted(configA)) == 0;
                faultsReadOnly += readOnly;
            }
            if (readOnly && phase >= 0.45) {
                run("mount -o remount,rw " + quoted(configA));
                readOnly = false;
                say("fault over: the preferences writable again");
            }
            if (fillData && !full && phase >= 0.50 && phase < 0.65) {
                fill(data + "/filler");
                full = true;
                ++faultsFull;
                say("fault: the data disk full");
                actions += " fault: the data disk full;";
            }
            if (full && phase >= 0.65) {
                unlink((data + "/filler").c_str());
                full = false;
                say("fault over: the data disk has room again");
            }
            if (!localtime.empty() && !zoneChanged && phase >= 0.75 && phase < 0.85) {
                copyFile("/usr/share/zoneinfo/Pacific/Chatham", localtime);
                zoneChanged = true;
                ++faultsZone;
                say("fault: the time zone changed (to Pacific/Chatham)");
                actions += " fault: the time zone changed;";
            }
            if (zoneChanged && phase >= 0.85) {
                writeText(localtime, zoneOriginal);
                zoneChanged = false;
                say("fault over: the time zone changed back");
            }
        }

        // Program B: a refused login is kept until the destination changes, so after one the
        // peer must hear nothing more; B is then started afresh to go on.
        std::optional<Clock::time_point> refusedAt;
        Clock::time_point lastAccept;
        {
            std::lock_guard guard(qlab.lock);
            refusedAt = qlab.refusedAt;
            lastAccept = qlab.lastAccept;
        }
        if (refusedAt && Clock::now() - *refusedAt > 3s) {
            lastAccept > *refusedAt ? ++rejectionsIgnored : ++rejectionsRespected;
            {
                std::lock_guard guard(qlab.lock);
                qlab.refusedAt.reset();
            }
            const double bStall = stallMaxB, bOwn = ownMaxB;
            stop(b.child);
            b = Program{"B",
                        spawn({program, "--headless", qlabFile}, programEnv(configB), true, work + "/b.log"),
                        {}};
            ++bRestarts;
            if (b.ask("status").rfind("status", 0) != 0) problems.push_back("program B did not start again");
            stallMaxB = bStall;
            ownMaxB = bOwn;
        }
    }

    // The end: the flood stops, the program drains it, the counts are taken.
    flood.stopRequested = true;
    flood.thread.join();
    sleepers.stop();
    std::this_thread::sleep_for(1s);
    const long commandsAfter = commandsOf(a.ask("status"));
    consumers.stopAll();
    ltc.stopAll();
    web.stopAll();
    browser.finish();
    std::this_thread::sleep_for(2s);
    const long drops = tarnwick::test::kernelDrops(listenPort) - dropsBefore;
    // The last colour sent is the one on disk (a burst reaches it at the end of its 200 ms window;
    // the unwritable spell is long over): what a restart would show.
    std::string storedColour;
    {
        std::ifstream conf(configA + "/Tarnwick/Tarnwick.conf");
        std::string line;
        while (std::getline(conf, line))
            if (line.rfind("faceColor=", 0) == 0) storedColour = line.substr(10);
        std::erase(storedColour, '"');
    }
    const auto expectedColour = [&] {
        if (flood.lastColour.size() != 7) return std::string("?");
        const unsigned value = unsigned(std::strtoul(flood.lastColour.c_str() + 1, nullptr, 16));
        std::string text;
        for (int shift : {16, 8, 0}) {
            char part[32];
            std::snprintf(part, sizeof part, "%.17g", double((value >> shift) & 0xFF) / 255.0);
            text += (text.empty() ? "" : ",") + std::string(part);
        }
        return text;
    }();
    const auto components = [](const std::string& text) {
        std::vector<double> values;
        std::istringstream in(text);
        for (std::string part; std::getline(in, part, ',');)
            values.push_back(std::atof(part.c_str()));
        return values;
    };
    const auto stored = components(storedColour), wanted = components(expectedColour);
    bool colourStored = stored.size() == 3 && wanted.size() == 3;
    // The program writes each component as the shortest text of its single-precision value (the
    // colour well's precision), so the two are the same colour when they are the same float.
    for (std::size_t i = 0; colourStored && i < 3; ++i)
        colourStored = float(stored[i]) == float(wanted[i]);
    const long applied = commandsAfter - commandsBefore;
    const double cpuEnd = cpuSeconds(a.child.pid);
    const long rssEnd = rssKb(a.child.pid);
    const ResidentParts partsEnd = residentParts(a.child.pid);
    const double wallEnd = elapsed();
    // The last pass counts when it had its minute.
    finishPass(seconds(Clock::now() - passStart) >= passSeconds - 5);
    if (readOnly) run("mount -o remount,rw " + quoted(configA));
    if (full) unlink((data + "/filler").c_str());
    if (zoneChanged) writeText(localtime, zoneOriginal);

    // The feeds work after everything: a stock receiver gets 30 frames of the face within 15 s.
    bool feedsWork = false;
    consumers.stopAll();
    if (pipewire.available) {
        Child last = Consumers::receiver("Clock Face", true, consumers.env, consumers.log);
        for (int i = 0; i < 150 && !feedsWork; ++i) {
            std::this_thread::sleep_for(100ms);
            int status = 0;
            if (exited(last, &status)) {
                feedsWork = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                break;
            }
        }
        stop(last, SIGINT);
    }

    // So does the timecode: a recorder's three seconds decode as LTC near the face's time (the face
    // runs 1000 seconds a second from the pass's start, and wraps at midnight).
    bool ltcWorks = false;
    std::string ltcResult = "no PipeWire";
    if (!outputsConsumed) ltcResult = "not checked (unconsumed)";
    if (pipewire.available && outputsConsumed) {
        const std::string file = work + "/ltc-final.wav";
        const double from = seconds(Clock::now() - passStart);
        Child recorder = Consumers::ltcRecorder(file, ltc.env, ltc.log);
        std::this_thread::sleep_for(3s);
        const double to = seconds(Clock::now() - passStart);
        stop(recorder, SIGINT);
        const auto reading = tarnwick::soak::readLtcRecording(file, 25);
        unlink(file.c_str());
        const auto around = [](double a, double b) { // b - a on the day's circle
            const double d = std::fmod(b - a + 2 * 86400.0, 86400.0);
            return d > 43200 ? d - 86400 : d;
        };
        // A second of the wall is 1000 of the face: near is within two seconds of the recording.
        const double middle = (from + to) / 2 * 1000, reach = (to - from) / 2 * 1000 + 2000;
        long near = 0, ordered = 0;
        for (std::size_t i = 0; i < reading.faceSeconds.size(); ++i) {
            near += std::abs(around(middle, reading.faceSeconds[i])) <= reach;
            // Each 25 fps frame carries the face's time at its start: 40 face seconds on.
            if (i > 0) {
                const double step = around(reading.faceSeconds[i - 1], reading.faceSeconds[i]);
                ordered += step > 0 && step <= 200;
            }
        }
        const long frames = long(reading.faceSeconds.size());
        ltcWorks = reading.error.empty() && frames >= 25 && near * 10 >= frames * 9 &&
                   ordered * 10 >= (frames - 1) * 9;
        char line[240];
        std::snprintf(
            line, sizeof line,
            "%ld samples, %ld LTC frames, %ld near the face's time, %ld following the one before%s%s",
            reading.samples, frames, near, ordered, reading.error.empty() ? "" : "; ", reading.error.c_str());
        ltcResult = line;
    }

    // And the web view: a viewer gets the page and the clock's messages.
    const auto lastVisit =
        outputsConsumed
            ? tarnwick::soak::visitWebView(webPort, 2s, tarnwick::soak::Leave::close, true, random)
            : tarnwick::soak::Visit{};
    const bool webWorks = !outputsConsumed || lastVisit.failure.empty();

    // Everything the user was shown, by A and by B.
    std::vector<Shown> shown;
    for (Program* p : {&a, &b}) {
        const std::string first = p->ask("shown");
        std::vector<std::string> lines{first};
        while (lines.back() != "end" && lines.back().rfind("(", 0) != 0)
            lines.push_back(readLine(p->child.out, p->buffered, 5000).value_or("(no answer)"));
        for (const std::string& line : lines) {
            if (line.rfind("shown ", 0) != 0) continue;
            const auto tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
            if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
            Shown s{p->name,
                    line.substr(6, tab1 - 6),
                    line.substr(tab2 + 1),
                    std::atol(line.c_str() + tab1 + 1),
                    {}};
            s.why = explain(s.program, s.field, s.text);
            shown.push_back(s);
        }
    }
    // And what A wrote to its log for the operator: its lines, each counted.
    {
        std::map<std::string, long> lines;
        std::ifstream log(work + "/a.log");
        for (std::string line; std::getline(log, line);)
            if (line.rfind("tarnwick: ", 0) == 0) ++lines[line.substr(10)];
        for (const auto& [text, times] : lines)
            shown.push_back({"A", "log", text, times, explain("A", "log", text)});
    }
    const bool aAlive = !exited(a.child), bAlive = !exited(b.child);
    stop(a.child);
    stop(b.child);
    consumers.stopAll();
    pipewire.stopAll();
    timed.running = false;
    timed.thread.join();
    qlab.running = false;
    qlab.thread.join();

    // ---- The table ----
    const double growthMb = rssWarm ? double(rssEnd - *rssWarm) / 1024.0 : 0;
    const double cpuPercent = wallEnd > wallWarm ? 100.0 * (cpuEnd - cpuWarm) / (wallEnd - wallWarm) : 0;
    const long validSent = flood.valid;
    std::vector<std::string> broken = problems;
    std::vector<std::string> overBudget; // judged as broken unless the budgets are only reported
    if (passes == 0) broken.push_back("no whole pass of timed messages (the run was too short)");
    if (passFailures > 0)
        broken.push_back(std::to_string(passFailures) + " pass(es) of timed messages broken");
    if (applied != validSent) {
        const std::string line =
            "valid commands applied " + std::to_string(applied) + " of " + std::to_string(validSent);
        // Only what the kernel dropped at the full listener is the machine's share; any other
        // loss is the program's.
        if (applied < validSent && drops >= 0 && validSent - applied <= drops)
            overBudget.push_back(line + " (the rest dropped by the kernel at the listener)");
        else
            broken.push_back(line);
    }
    // Growth is judged over an hour; a minute's run is still within the first images, daemon
    // restarts and allocator arenas, so there it is a figure, not a verdict, when budgets are
    // only reported.
    if (rssWarm && growthMb > growthBudgetMb) overBudget.push_back("resident memory grew by more than 5 MB");
    // The budget is the program's: the part of a stall that the machine's other work held the CPU
    // is reported beside it, not counted against it.
    // A pause that stalled a bare thread of this machine just as long is the machine's too.
    if (programMax > stallBudgetMs) overBudget.push_back("a main-loop stall over 50 ms of the program's own");
    if (!aAlive || !bAlive) broken.push_back("a program died during the run");
    if (pipewire.available && !feedsWork) broken.push_back("the feeds did not work after the faults");
    if (pipewire.available && outputsConsumed && !ltcWorks)
        broken.push_back("the timecode did not work after the faults");
    if (!webWorks) broken.push_back("the web view did not work after the faults: " + lastVisit.failure);
    for (const std::string& why : browser.failures)
        broken.push_back("a browser did not show the clock: " + why);
    for (const auto& [why, times] : web.failures)
        broken.push_back("a web viewer failed " + std::to_string(times) + " time(s): " + why);
    if (rejectionsIgnored > 0) broken.push_back("program B logged in again after a refusal");
    if (!colourStored) broken.push_back("the last colour sent is not the one in the preferences file");
    {
        std::lock_guard guard(qlab.lock);
        if (qlab.undecodable > 0 || qlab.outOfOrder > 0 || qlab.badLogins > 0)
            broken.push_back("the QLab peer received undecodable, out-of-order or wrong login frames");
    }
    for (const Shown& s : shown)
        if (s.why.empty()) broken.push_back("shown to the user, unexplained: " + s.field + ": " + s.text);

    std::printf("\n== soak: %.0f s (asked for %d s), seed %u\n", wallEnd, duration, seed);
    std::printf("| measure | figure | rule |\n|---|---|---|\n");
    std::printf("| resident memory of A after warm-up (%.0f s) | %.1f MB (%s) | |\n", wallWarm,
                rssWarm ? double(*rssWarm) / 1024 : -1.0, partsWarm.text().c_str());
    std::printf("| resident memory of A at the end | %.1f MB (growth %+.1f MB, peak %.1f MB; %s) | growth <= "
                "5 MB |\n",
                double(rssEnd) / 1024, growthMb, double(maxRss) / 1024, partsEnd.text().c_str());
    std::printf("| CPU of A after warm-up | %.1f %% of one core | |\n", cpuPercent);
    std::printf(
        "| timed messages fired (whole passes) | %ld of %ld in %ld pass(es) | every entry once, in order |\n",
        firedTotal, expectedTotal, passes);
    std::printf("| valid commands applied | %ld of %ld sent (%ld refused shapes, %ld maximum-size, %ld send "
                "failures; kernel drops at the listener %ld) | all |\n",
                applied, validSent, long(flood.refused), long(flood.maxSize), long(flood.sendFailures),
                drops);
    std::printf("| longest main-loop stall | A %.1f ms (%.1f ms not waiting for a CPU; %.1f ms beyond what a "
                "bare thread on its CPU was late meanwhile), B %.1f ms (%.1f ms); a bare thread here was "
                "late by up to %.1f ms | <= 50 ms of the program's own |\n",
                stallMax, ownMax, std::max(0.0, programMax), stallMaxB, ownMaxB, bareMax);
    std::printf("| stall in a second with an operator's file action (picture import or removal, settings "
                "load) | %.1f ms "
                "(%.1f ms not waiting for a CPU) | within the one above |\n",
                fileActionMax, fileActionOwnMax);
    std::printf("| settings files | %ld loaded (pass restarts; the longest took %.0f ms), %ld refused as "
                "they must be | |\n",
                loadsOk, longestPassLoadMs, loadsRefused);
    std::printf("| still picture | %ld imported (the longest took %.0f ms), %ld refused (disk full), %ld "
                "removed | |\n",
                imports, longestImportMs, importRefused, removes);
    std::printf("| feed consumers | %ld attached: %ld got their frames and ended, %ld detached, %ld killed, "
                "%ld failed; after the faults: %s | work at the end |\n",
                consumers.started, consumers.finishedWithFrames, consumers.detached, consumers.killed,
                consumers.failed,
                pipewire.available ? (feedsWork ? "a receiver got 30 frames" : "NO FRAMES") : "no PipeWire");
    std::printf("| timecode consumers | %ld attached: %ld got their buffers and ended, %ld detached, %ld "
                "killed, %ld failed; after the faults: %s | decodes near the face at the end |\n",
                ltc.started, ltc.finishedWithFrames, ltc.detached, ltc.killed, ltc.failed, ltcResult.c_str());
    std::printf(
        "| web-view viewers | %ld visits: %ld pages, %ld sockets (%ld closed cleanly, %ld dropped), "
        "messages received: %ld face, %ld state, %ld time exchanges, %ld other; %ld failed; after the "
        "faults: %s | a viewer gets the clock's messages |\n",
        web.visits, web.pages, web.sockets, web.closed, web.dropped, web.face, web.state, web.sync, web.other,
        web.failed,
        !outputsConsumed ? "not checked (unconsumed)"
        : webWorks       ? "a viewer got the page and the clock's messages"
                         : lastVisit.failure.c_str());
    if (browser.script.empty())
        std::printf("| browser visits | none (scripts/soak --browser-visits asks for them) | |\n");
    else
        std::printf(
            "| browser visits (Chromium) | %ld: %ld showed the clock connected and moving (%ld messages on "
            "their sockets; the longest visit took %.0f ms), %zu failed | the page connects |\n",
            browser.visits, browser.shown, browser.frames, browser.longestMs, browser.failures.size());
    {
        std::lock_guard guard(qlab.lock);
        std::printf("| QLab peer | %ld connections (answered %ld, refused %ld, silent %ld, dropped %ld), %ld "
                    "messages; B restarted %ld times after a refusal it respected (%ld ignored) | refusal "
                    "respected |\n",
                    qlab.logins, qlab.ways[QLabPeer::Way::answer], qlab.ways[QLabPeer::Way::refuse],
                    qlab.ways[QLabPeer::Way::silent], qlab.ways[QLabPeer::Way::drop], qlab.messages,
                    bRestarts, rejectionsIgnored);
    }
    std::printf(
        "| preferences on disk at the end | faceColor=%s for the last colour sent, %s: %s | the last one |\n",
        storedColour.c_str(), flood.lastColour.c_str(), colourStored ? "stored" : "NOT STORED");
    {
        rusage self{};
        getrusage(RUSAGE_SELF, &self);
        const double run = std::max(1.0, wallEnd);
        std::printf(
            "| the soak's own CPU (%% of one core over the run) | the driver %.1f %% (the flood, the "
            "timed-message counter, the QLab peer; web viewers %.1f %%), feed receivers %.1f %%, timecode "
            "receivers %.1f %%, browser visits %.1f %% | small |\n",
            100 * cpuOf(self) / run, 100 * web.cpu / run, 100 * consumers.cpu / run, 100 * ltc.cpu / run,
            100 * browser.cpu / run);
    }
    std::printf("| faults | PipeWire killed %ld, preferences read-only %ld, data disk full %ld, time zone "
                "changed %ld | |\n",
                faultsPw, faultsReadOnly, faultsFull, faultsZone);
    std::printf(
        "\nshown to the user:\n| program | field | times | text | explained by |\n|---|---|---|---|---|\n");
    for (const Shown& s : shown)
        std::printf("| %s | %s | %ld | %s | %s |\n", s.program.c_str(), s.field.c_str(), s.times,
                    s.text.c_str(), s.why.empty() ? "NOTHING" : s.why.c_str());
    for (const Stall& stall : stalls)
        std::printf(
            "stall of %.1f ms (%.1f ms not waiting for a CPU, of which %.1f ms on one, the rest blocked; a "
            "bare thread on its CPU late %.1f ms, B %.1f ms) at %.0f s; in that second:%s\n",
            stall.ms, stall.own, stall.ran, stall.bare, stall.b, stall.at, stall.during.c_str());
    if (budgetsReported && !overBudget.empty()) {
        std::printf("\nover a budget (reported, not judged in this run):\n");
        for (const std::string& line : overBudget)
            std::printf("- %s\n", line.c_str());
    } else {
        broken.insert(broken.end(), overBudget.begin(), overBudget.end());
    }
    if (broken.empty()) {
        std::printf("\nevery rule held\n");
        return 0;
    }
    std::printf("\nbroken:\n");
    for (const std::string& line : broken)
        std::printf("- %s\n", line.c_str());
    return 1;
}
