// Datagrams handled per second by the UDP listener on the loopback interface: a sender thread
// blasts /clock/mode/playback 20 at the listen port as fast as the kernel takes it (offered 0) or
// at a paced rate, while the main thread runs its event loop and the listener hands each datagram
// on. With decode 1 every datagram is also decoded and parsed as a command, as the remote-control
// receiver does. Datagrams the kernel drops because the listener fell behind are not counted.
#include "osc/OSCCommand.h"
#include "osc/OSCMessage.h"
#include "osc/OSCUDP.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

using namespace tarnwick;

double threadCPUSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

int freeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

void listenerThroughput(benchmark::State& state)
{
    const bool decode = state.range(0) != 0;
    const std::int64_t rate = state.range(1); // 0: as fast as the kernel takes them
    const int port = freeUdpPort();
    std::int64_t handled = 0;
    std::int64_t commands = 0;
    auto result = OSCUDP::listen(port, [&](std::span<const std::uint8_t> bytes) {
        ++handled;
        if (decode) {
            if (auto message = OSCMessage::fromPacket(bytes))
                commands += OSCCommand::parse(*message).has_value();
        }
    });
    if (auto* error = std::get_if<OSCError>(&result)) {
        state.SkipWithError(error->errorDescription().c_str());
        return;
    }

    const std::vector<std::uint8_t> packet = OSCMessage{"/clock/mode/playback", {std::int32_t(20)}}.packet();
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> sent{0};
    std::thread sender([&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(std::uint16_t(port));
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        std::int64_t count = 0;
        // Paced runs offer `rate` datagrams a second in bursts every millisecond.
        const auto begin = std::chrono::steady_clock::now();
        while (!stop.load(std::memory_order_relaxed)) {
            if (rate > 0) {
                const auto elapsed = std::chrono::steady_clock::now() - begin;
                const auto due = std::chrono::duration<double>(elapsed).count() * double(rate);
                if (double(count) >= due) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
            }
            count += ::send(fd, packet.data(), packet.size(), 0) == ssize_t(packet.size());
        }
        sent = count;
        ::close(fd);
    });

    // Each iteration is a 100 ms window of the event loop. On a shared machine the main thread may
    // get less than a core, so the rate per second of its own CPU time is reported too.
    const double cpuBefore = threadCPUSeconds();
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double cpuSeconds = threadCPUSeconds() - cpuBefore;
    stop = true;
    sender.join();

    state.SetItemsProcessed(handled);
    state.counters["handled"] = benchmark::Counter(double(handled), benchmark::Counter::kIsRate);
    state.counters["handledPerCPUSecond"] = double(handled) / cpuSeconds;
    state.counters["offered"] = benchmark::Counter(double(sent), benchmark::Counter::kIsRate);
    if (decode && commands != handled) state.SkipWithError("a datagram did not parse as a command");
}
BENCHMARK(listenerThroughput)
    ->ArgNames({"decode", "offered"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 25'000})
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
