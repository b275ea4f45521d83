// Frame heads of a client's stream: counted however the bytes are cut, payloads of every length
// form skipped exactly, and the frames no browser sends reported.
#include "web/ClientFrameScanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace tarnwick::web;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A frame with a payload of `length` bytes (zeros), the length written in the shortest form
// unless `form` asks for 126 or 127.
Bytes frame(std::uint8_t first, std::uint64_t length, bool masked = true, int form = 0)
{
    Bytes out{first};
    const std::uint8_t mask = masked ? 0x80 : 0;
    if (form == 127 || (form == 0 && length > 0xffff)) {
        out.push_back(mask | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(std::uint8_t(length >> shift));
    } else if (form == 126 || (form == 0 && length > 125)) {
        out.push_back(mask | 126);
        out.push_back(std::uint8_t(length >> 8));
        out.push_back(std::uint8_t(length));
    } else {
        out.push_back(std::uint8_t(mask | length));
    }
    if (masked) out.insert(out.end(), {1, 2, 3, 4});
    if (!(length >> 63)) out.insert(out.end(), std::size_t(length), 0);
    return out;
}

Bytes joined(std::initializer_list<Bytes> frames)
{
    Bytes out;
    for (const Bytes& f : frames)
        out.insert(out.end(), f.begin(), f.end());
    return out;
}

ClientFrameScan scanInPieces(const Bytes& bytes, std::size_t piece)
{
    ClientFrameScanner scanner;
    ClientFrameScan total;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::size_t n = std::min(piece, bytes.size() - at);
        const ClientFrameScan scan = scanner.feed(std::span(bytes).subspan(at, n));
        total.frames += scan.frames;
        total.fault = scan.fault;
    }
    return total;
}

} // namespace

TEST(ClientFrameScanner, CountsEveryFrameHoweverTheStreamIsCut)
{
    // Text, a ping, a pong, a fragmented text in two frames, and payloads in all three length forms
    // (one of them written longer than it needs).
    const Bytes stream = joined({frame(0x81, 27), frame(0x89, 125), frame(0x8a, 0), frame(0x01, 10),
                                 frame(0x80, 300), frame(0x82, 70'000), frame(0x81, 5, true, 127)});
    for (std::size_t piece :
         {std::size_t(1), std::size_t(3), std::size_t(13), std::size_t(1000), stream.size()}) {
        const ClientFrameScan scan = scanInPieces(stream, piece);
        EXPECT_EQ(scan.frames, 7) << piece;
        EXPECT_FALSE(scan.fault) << piece;
    }
}

TEST(ClientFrameScanner, ReportsFramesNoBrowserSendsAndReadsNothingAfter)
{
    struct Case {
        const char* what;
        Bytes bytes;
        ClientFrameFault fault;
    };
    const Case cases[] = {
        {"an unmasked text after a masked one", joined({frame(0x81, 4), frame(0x81, 4, false)}),
         ClientFrameFault::unmasked},
        {"an unmasked ping", frame(0x89, 0, false), ClientFrameFault::unmasked},
        {"a length with its top bit set", frame(0x82, std::uint64_t(1) << 63, true, 127),
         ClientFrameFault::badLength},
        {"a ping longer than 125 bytes", frame(0x89, 126), ClientFrameFault::badControl},
        {"a fragmented close", frame(0x08, 2), ClientFrameFault::badControl},
    };
    for (const Case& c : cases) {
        ClientFrameScanner scanner;
        const ClientFrameScan scan = scanner.feed(c.bytes);
        EXPECT_EQ(scan.fault, c.fault) << c.what;
        EXPECT_TRUE(scanner.faulted()) << c.what;
        // Faulted, it stays so and counts nothing more.
        const Bytes more = frame(0x81, 1);
        EXPECT_EQ(scanner.feed(more), (ClientFrameScan{0, c.fault})) << c.what;
    }
}
