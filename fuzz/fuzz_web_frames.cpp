// What a viewer's connection carries after its handshake comes from anyone on the network: any
// bytes, cut anywhere, must give the same count of frame heads and the same fault as the whole
// stream at once, and nothing after a fault may count.
#include "web/ClientFrameScanner.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tarnwick::web;
    if (size == 0) return 0;
    // The first byte says where the stream is cut; the rest is the stream.
    const std::size_t piece = std::size_t(data[0] % 17) + 1;
    const std::span<const std::uint8_t> stream(data + 1, size - 1);

    ClientFrameScanner whole;
    const ClientFrameScan once = whole.feed(stream);

    ClientFrameScanner cut;
    ClientFrameScan pieces;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        const ClientFrameScan scan = cut.feed(stream.subspan(at, std::min(piece, stream.size() - at)));
        if (pieces.fault && scan.frames != 0) __builtin_trap();
        pieces.frames += scan.frames;
        pieces.fault = scan.fault;
    }
    if (pieces.frames != once.frames || pieces.fault != once.fault) __builtin_trap();
    // A frame head is at least two bytes.
    if (std::size_t(once.frames) * 2 > stream.size()) __builtin_trap();
    return 0;
}
