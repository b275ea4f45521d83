#include "osc/OSCMessage.h"
#include "OSCTestBytes.h"
#include "OSCTestPrint.h"
#include "osc/OSCCommand.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <memory>

namespace tarnwick {
namespace {

using test::hexBytes;
using test::textBytes;

struct Vector {
    const char* name;
    OSCMessage message;
    const char* hex;
};

const Vector vectors[] = {
    {"integer", {"/a", {1}}, "2F 61 00 00  2C 69 00 00  00 00 00 01"},
    {"no arguments", {"/clock/start", {}}, "2F 63 6C 6F 63 6B 2F 73 74 61 72 74 00 00 00 00  2C 00 00 00"},
    {"address on the boundary", {"/abc", {}}, "2F 61 62 63 00 00 00 00  2C 00 00 00"},
    {"float 0.01 keeps its bits", {"/a", {0.01f}}, "2F 61 00 00  2C 66 00 00  3C 23 D7 0A"},
    {"float message", // the OSC 1.0 float example
     {"/oscillator/4/frequency", {440.0f}},
     "2F 6F 73 63 69 6C 6C 61 74 6F 72 2F 34 2F 66 72 65 71 75 65 6E 63 79 00  2C 66 00 00  43 DC 00 00"},
    {"mixed arguments", // the OSC 1.0 example with integers, a string and floats
     {"/foo", {1000, -1, std::string("hello"), 1.234f, 5.678f}},
     "2F 66 6F 6F 00 00 00 00  2C 69 69 73 66 66 00 00  00 00 03 E8  FF FF FF FF  68 65 6C 6C 6F 00 00 00"
     "  3F 9D F3 B6  40 B5 B2 2D"},
    {"empty and UTF-8 strings",
     {"/s", {std::string(), std::string("\xC3\xA9t\xC3\xA9")}},
     "2F 73 00 00  2C 73 73 00  00 00 00 00  C3 A9 74 C3 A9 00 00 00"},
    {"integer extremes",
     {"/i", {INT32_MIN, INT32_MAX}},
     "2F 69 00 00  2C 69 69 00  80 00 00 00  7F FF FF FF"},
};

TEST(OSCMessageCodec, EncodesAndDecodesVectors)
{
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.name);
        const auto expected = hexBytes(v.hex);
        EXPECT_EQ(v.message.packet(), expected);
        EXPECT_EQ(v.message.packetSize(), expected.size());
        const auto decoded = OSCMessage::fromPacket(expected);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, v.message);
    }
}

TEST(OSCMessageCodec, AppendsAfterWhatTheBufferHolds)
{
    std::vector<std::uint8_t> buffer = {0xAA};
    OSCMessage{"/a", {1}}.appendPacket(buffer);
    EXPECT_EQ(buffer, hexBytes("AA  2F 61 00 00  2C 69 00 00  00 00 00 01"));
}

TEST(OSCMessageCodec, DecodesIntoAReusedMessage)
{
    // The receive loop keeps one message: each packet must replace it whole, whatever it held.
    OSCMessage message{"/previous/long/address", {std::string(100, 'x'), 7, 1.5f}};
    ASSERT_TRUE(
        OSCMessage::fromPacket(hexBytes("2F 61 00 00  2C 66 73 00  3C 23 D7 0A  68 69 00 00"), message));
    EXPECT_EQ(message, (OSCMessage{"/a", {0.01f, std::string("hi")}}));
    ASSERT_TRUE(
        OSCMessage::fromPacket(hexBytes("2F 62 00 00  2C 73 69 00  00 00 00 00  00 00 00 05"), message));
    EXPECT_EQ(message, (OSCMessage{"/b", {std::string(), 5}}));
    // A packet that fails late (after its first argument) leaves nothing behind.
    EXPECT_FALSE(
        OSCMessage::fromPacket(hexBytes("2F 63 00 00  2C 73 69 00  68 69 00 00  00 00 01"), message));
    EXPECT_EQ(message, OSCMessage{});
}

TEST(OSCMessageCodec, NaNPayloadSurvivesDecodeAndEncode)
{
    // A signalling NaN must not be quieted on the way through.
    const auto packet = hexBytes("2F 61 00 00  2C 66 00 00  7F A0 00 01");
    const auto decoded = OSCMessage::fromPacket(packet);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(std::get<float>(decoded->arguments.at(0))), 0x7FA00001u);
    EXPECT_NE(*decoded, *decoded); // a NaN is never equal to anything
    EXPECT_EQ(decoded->packet(), packet);
}

TEST(OSCMessageCodec, RefusesMalformedPackets)
{
    const struct {
        const char* name;
        const char* hex;
    } cases[] = {
        {"empty", ""},
        {"address alone", "2F 61 00 00"},
        {"lone slash", "2F 00 00 00  2C 00 00 00"},
        {"no leading slash", "61 62 00 00  2C 00 00 00"},
        {"space in address", "2F 61 20 62 00 00 00 00  2C 00 00 00"},
        {"non-ASCII address", "2F C3 A9 00  2C 00 00 00"},
        {"control byte in address", "2F 61 7F 00  2C 00 00 00"},
        {"bundle", "23 62 75 6E 64 6C 65 00  00 00 00 00 00 00 00 01"},
        {"tags without comma", "2F 61 00 00  69 00 00 00  00 00 00 01"},
        {"empty tag string", "2F 61 00 00  00 00 00 00"},
        {"unsupported tag", "2F 61 00 00  2C 54 00 00"},
        {"unsupported tag after a good one", "2F 61 00 00  2C 69 62 00  00 00 00 01  00 00 00 00"},
        {"extra zero word", "2F 61 00 00  2C 69 00 00  00 00 00 01  00 00 00 00"},
        {"one trailing byte", "2F 61 00 00  2C 00 00 00  00"},
        {"short integer", "2F 61 00 00  2C 69 00 00  00 00 01"},
        {"short float", "2F 61 00 00  2C 66 00 00"},
        {"string without terminator", "2F 61 00 00  2C 73 00 00  68 69 68 69"},
        {"string lacking padding", "2F 61 00 00  2C 73 00 00  68 69 00"},
        {"non-zero padding", "2F 61 00 00  2C 73 00 00  68 69 00 01"},
        {"non-zero padding in address", "2F 61 00 01  2C 00 00 00"},
        {"invalid UTF-8 string", "2F 61 00 00  2C 73 00 00  68 FF 00 00"},
        {"overlong UTF-8", "2F 61 00 00  2C 73 00 00  C0 AF 00 00"},
        {"UTF-16 surrogate", "2F 61 00 00  2C 73 00 00  ED A0 80 00"},
        {"truncated UTF-8", "2F 61 00 00  2C 73 00 00  68 E2 82 00"},
        {"more tags than bytes", "2F 61 00 00  2C 69 69 69  69 00 00 00  00 00 00 01"},
    };
    // Packets of sixteen bytes and more are searched sixteen bytes at a time: each case again
    // behind an address long enough to take it there.
    const std::string shortAddress = "2F 61 00 00";
    const std::string longAddress = "2F 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 00 00 00";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(OSCMessage::fromPacket(hexBytes(c.hex)));
        const std::string hex = c.hex;
        if (hex.rfind(shortAddress, 0) == 0) {
            EXPECT_FALSE(OSCMessage::fromPacket(hexBytes(longAddress + hex.substr(shortAddress.size()))))
                << "behind a long address";
        }
    }
    // And the same packets made well-formed decode.
    EXPECT_TRUE(OSCMessage::fromPacket(hexBytes(longAddress + "  2C 73 00 00  68 69 00 00")));
    EXPECT_TRUE(OSCMessage::fromPacket(hexBytes(longAddress + "  2C 69 00 00  00 00 00 01")));
}

// The address is checked four bytes at a time; every byte value must be judged alike in each
// position of a word, in the first word (beside the slash) and in later ones, and whether the
// word also holds the terminator or not. Printable ASCII other than the space passes; a zero ends
// the address early, which leaves a valid packet only where it stands on the last character and
// the padding still comes out the same.
TEST(OSCMessageCodec, AddressFilterJudgesEveryByteInEveryPosition)
{
    for (std::size_t length = 2; length <= 13; ++length) {
        for (std::size_t k = 0; k < length; ++k) {
            for (int b = 0; b < 256; ++b) {
                std::string address = "/" + std::string(length - 1, 'a');
                address[k] = char(b);
                std::vector<std::uint8_t> bytes(address.begin(), address.end());
                bytes.resize((length + 4) & ~std::size_t{3}, 0);
                for (std::uint8_t t : {std::uint8_t(','), std::uint8_t(0), std::uint8_t(0), std::uint8_t(0)})
                    bytes.push_back(t);
                bool valid;
                if (b == 0)
                    valid = k >= 2 && k == length - 1 && ((k + 4) & ~std::size_t{3}) == bytes.size() - 4;
                else if (k == 0)
                    valid = b == '/';
                else
                    valid = b >= 0x21 && b <= 0x7E;
                const auto decoded = OSCMessage::fromPacket(bytes);
                ASSERT_EQ(decoded.has_value(), valid) << "length " << length << " byte " << b << " at " << k;
                if (valid) {
                    EXPECT_EQ(decoded->address, b == 0 ? address.substr(0, k) : address);
                    EXPECT_EQ(OSCMessage::validAddress(decoded->address), true);
                }
                if (b != 0) {
                    EXPECT_EQ(OSCMessage::validAddress(address), valid);
                }
            }
        }
    }
}

TEST(OSCMessageCodec, AcceptsPacketsOfOutsideSenders)
{
    // liblo's command-line sender writes its packet to standard output with "-".
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen("oscsend - /clock/catchup is 20 09:15:00 2>/dev/null", "r"), pclose);
    std::vector<std::uint8_t> bytes;
    if (pipe) {
        std::uint8_t buffer[256];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
    }
    if (bytes.empty()) GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
    const auto message = OSCMessage::fromPacket(bytes);
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, (OSCMessage{"/clock/catchup", {20, std::string("09:15:00")}}));
    const auto command = OSCCommand::parse(*message);
    ASSERT_TRUE(command);
    const auto* catchup = std::get_if<OSCCommand::Catchup>(&command->value);
    ASSERT_TRUE(catchup);
    EXPECT_EQ(catchup->multiplier, 20.0);
    EXPECT_EQ(catchup->time, 33'300);
}

} // namespace
} // namespace tarnwick
