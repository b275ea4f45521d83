/*
 * Checks that framing escapes an OSC packet between two C0 bytes, and that unframing, given only
 * the bytes between them, restores it or refuses a broken escape.
 */
#include "osc/OSCStreamFraming.h"
#include "OSCTestBytes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarnwick {
namespace {

using test::hexBytes;

TEST(OSCStreamFraming, FramesAndUnframes)
{
    // C0 becomes DB DC and DB becomes DB DD; a DC or DD in the packet passes unchanged.
    const struct {
        const char* packet;
        const char* frame;
    } cases[] = {
        {"", "C0 C0"},
        {"C0 DB 01", "C0  DB DC  DB DD  01  C0"},
        {"DC DD 00 FF", "C0  DC DD 00 FF  C0"},
        {"DB DC", "C0  DB DD DC  C0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packet);
        const auto packet = hexBytes(c.packet);
        const auto frame = hexBytes(c.frame);
        EXPECT_EQ(OSCStreamFraming::frame(packet), frame);
        // Drops both delimiters; the empty packet's two-byte frame leaves an empty span.
        const std::span<const std::uint8_t> inner(frame.data() + 1, frame.size() - 2);
        EXPECT_EQ(OSCStreamFraming::packet(inner), packet);
    }
}

TEST(OSCStreamFraming, RefusesMalformedEscapes)
{
    // DB must be followed by DC or DD, so in the last case the second DB already breaks the first
    // escape.
    for (const char* hex : {"DB 01", "DB", "01 DB", "DB C0", "DB DB DC"}) {
        SCOPED_TRACE(hex);
        EXPECT_FALSE(OSCStreamFraming::packet(hexBytes(hex)));
    }
}

TEST(OSCStreamFraming, EveryByteValueSurvivesTheRoundTrip)
{
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<std::uint8_t>(i);
    const auto frame = OSCStreamFraming::frame(all);
    // C0 and DB each grow by one byte, and the delimiters add two: 260.
    ASSERT_EQ(frame.size(), 256u + 2 + 2);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), OSCStreamFraming::end), 2);
    EXPECT_EQ(OSCStreamFraming::packet(std::span(frame).subspan(1, frame.size() - 2)), all);
}

} // namespace
} // namespace tarnwick
