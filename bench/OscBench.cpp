// OSC codec figures beside two established libraries, on the message the clock receives most in a
// show: /clock/catchup with an integer and a time string. Encoders write into a reused buffer;
// decoders parse and then read the address and every argument.
#include "osc/OSCCommand.h"
#include "osc/OSCMessage.h"
#include "osc/TimedOSCMessage.h"
#include "system/Randomness.h"

#include <benchmark/benchmark.h>

#include <random>

#if __has_include(<oscpack/osc/OscOutboundPacketStream.h>)
#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>
// Set only when the header is found, so the oscpack benchmarks below drop out of the build, rather
// than break it, on a machine without the library; liblo is treated the same way.
#define TARNWICK_BENCH_OSCPACK 1
#endif
#if __has_include(<lo/lo.h>)
#include <lo/lo.h>
#define TARNWICK_BENCH_LIBLO 1
#endif

namespace {

using tarnwick::OSCMessage;

// Encoded, this takes 36 bytes: the address 16 with its padding, the type tags 4, the integer 4
// and the time string 12. The 64-byte buffers below therefore hold it with room to spare.
const OSCMessage catchup{"/clock/catchup", {20, std::string("09:15:00")}};
// Must stay below catchup: globals in one source file are initialised from top to bottom, and this
// one reads the other.
const std::vector<std::uint8_t> catchupPacket = catchup.packet();

void encodeTarnwick(benchmark::State& state)
{
    std::vector<std::uint8_t> buffer;
    buffer.reserve(64);
    for (auto _ : state) {
        // appendPacket adds to what is there, so the buffer is emptied each time; clear() keeps
        // the capacity, which leaves allocation out of the figure.
        buffer.clear();
        catchup.appendPacket(buffer);
        benchmark::DoNotOptimize(buffer.data());
        // Makes the compiler treat the bytes as read, so that it cannot drop the writes being
        // timed.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(encodeTarnwick)->Name("OSC/encode/tarnwick");

void decodeTarnwick(benchmark::State& state)
{
    OSCMessage message; // reused, as the receive loop does
    for (auto _ : state) {
        if (!OSCMessage::fromPacket(catchupPacket, message)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(message.address.data());
        for (auto& argument : message.arguments)
            std::visit([](auto& v) { benchmark::DoNotOptimize(v); }, argument);
    }
}
BENCHMARK(decodeTarnwick)->Name("OSC/decode/tarnwick");

// The same into a new message every time: its argument list (and any long string) allocated afresh.
void decodeTarnwickFresh(benchmark::State& state)
{
    for (auto _ : state) {
        auto message = OSCMessage::fromPacket(catchupPacket);
        if (!message) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(message->address.data());
        for (auto& argument : message->arguments)
            std::visit([](auto& v) { benchmark::DoNotOptimize(v); }, argument);
    }
}
BENCHMARK(decodeTarnwickFresh)->Name("OSC/decode/tarnwick/fresh");

// Decoding and command parsing together, so the figure is to be read against OSC/decode/tarnwick.
// std::get also checks that the packet became a Catchup and throws if it became another command.
void commandTarnwick(benchmark::State& state)
{
    OSCMessage message;
    for (auto _ : state) {
        if (!OSCMessage::fromPacket(catchupPacket, message)) state.SkipWithError("decode failed");
        auto command = tarnwick::OSCCommand::parse(message);
        benchmark::DoNotOptimize(std::get<tarnwick::OSCCommand::Catchup>(command->value));
    }
}
BENCHMARK(commandTarnwick)->Name("OSC/command/tarnwick");

#ifdef TARNWICK_BENCH_OSCPACK
void encodeOscpack(benchmark::State& state)
{
    char buffer[64];
    for (auto _ : state) {
        // A new stream each time starts again at the front of the buffer.
        osc::OutboundPacketStream stream(buffer, sizeof buffer);
        stream << osc::BeginMessage("/clock/catchup") << osc::int32(20) << "09:15:00" << osc::EndMessage;
        benchmark::DoNotOptimize(stream.Data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(encodeOscpack)->Name("OSC/encode/oscpack");

void decodeOscpack(benchmark::State& state)
{
    const auto* data = reinterpret_cast<const char*>(catchupPacket.data());
    for (auto _ : state) {
        // Packet and message are views into catchupPacket, so the strings read below are pointers
        // into it, not copies.
        const osc::ReceivedPacket packet(data,
                                         static_cast<osc::osc_bundle_element_size_t>(catchupPacket.size()));
        const osc::ReceivedMessage message(packet);
        benchmark::DoNotOptimize(message.AddressPattern());
        for (auto it = message.ArgumentsBegin(); it != message.ArgumentsEnd(); ++it) {
            if (it->IsInt32())
                benchmark::DoNotOptimize(it->AsInt32());
            else if (it->IsString())
                benchmark::DoNotOptimize(it->AsString());
        }
    }
}
BENCHMARK(decodeOscpack)->Name("OSC/decode/oscpack");
#endif

#ifdef TARNWICK_BENCH_LIBLO
void encodeLiblo(benchmark::State& state)
{
    // Built once outside the loop, as catchup is for encodeTarnwick, so only serialising is timed.
    lo_message message = lo_message_new();
    lo_message_add_int32(message, 20);
    lo_message_add_string(message, "09:15:00");
    char buffer[64];
    for (auto _ : state) {
        std::size_t size = 0;
        // Given a buffer, liblo writes there; given null it would allocate one on every pass.
        benchmark::DoNotOptimize(lo_message_serialise(message, "/clock/catchup", buffer, &size));
        benchmark::ClobberMemory();
    }
    lo_message_free(message);
}
BENCHMARK(encodeLiblo)->Name("OSC/encode/liblo");

void decodeLiblo(benchmark::State& state)
{
    // A copy because liblo takes a non-const pointer and catchupPacket is const.
    std::vector<std::uint8_t> bytes = catchupPacket;
    for (auto _ : state) {
        int result = 0;
        lo_message message = lo_message_deserialise(bytes.data(), bytes.size(), &result);
        // The address is not part of an lo_message, so it is read from the raw bytes.
        benchmark::DoNotOptimize(lo_get_path(bytes.data(), static_cast<ssize_t>(bytes.size())));
        const char* types = lo_message_get_types(message);
        lo_arg** argv = lo_message_get_argv(message);
        // The tags come without their leading comma and end in a zero, here "is", so index i fits
        // both types and argv.
        for (int i = 0; types[i]; ++i) {
            if (types[i] == 'i')
                benchmark::DoNotOptimize(argv[i]->i);
            else if (types[i] == 's')
                benchmark::DoNotOptimize(&argv[i]->s);
        }
        // Each deserialise allocates a message, so freeing it belongs to the timed cost.
        lo_message_free(message);
    }
}
BENCHMARK(decodeLiblo)->Name("OSC/decode/liblo");
#endif

// One engine tick at 1000x (20 face seconds) over a list of timed messages spread over the day.
void crossedTimed(benchmark::State& state)
{
    // A fixed seed gives every run the same times; they are drawn in random order, so the list is
    // not sorted by time.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int64_t> second(0, 86'399);
    std::vector<tarnwick::TimedOSCMessage> list(static_cast<std::size_t>(state.range(0)));
    for (auto& m : list)
        m = {tarnwick::Uuid::version4(tarnwick::randomBytes<16>()), second(random), "/cue/1/start"};
    double from = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            tarnwick::TimedOSCMessage::crossed(list, from, 20, tarnwick::Direction::forward));
        // The start goes 0, 20, 40 up to 86,000 and back to 0, so no tick crosses midnight. With
        // 1,000 messages a tick meets about 0.23 of them on average, with 10,000 about 2.3.
        from = from >= 86'000 ? 0 : from + 20;
    }
}
BENCHMARK(crossedTimed)->Name("OSC/crossed")->Arg(1'000)->Arg(10'000);

} // namespace
