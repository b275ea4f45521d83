#include "osc/OSCMessage.h"
#include "osc/OSCUTF8.h"

#include <bit>
#include <cstring>

namespace tarnwick {

namespace {

// Every item of a packet ends on a 4-byte boundary, so padding depends only on the item's own
// length: a string of n bytes takes n + 1 rounded up to a multiple of 4 (a length already on the
// boundary still gets four zero bytes).
constexpr std::size_t paddedStringSize(std::size_t length)
{
    return (length + 4) & ~std::size_t{3};
}

void appendString(std::vector<std::uint8_t>& out, std::string_view text)
{
    const std::size_t start = out.size();
    out.resize(start + paddedStringSize(text.size()), 0);
    if (!text.empty()) std::memcpy(out.data() + start, text.data(), text.size());
}

void appendWord(std::vector<std::uint8_t>& out, std::uint32_t word)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(word >> 24),
                                   static_cast<std::uint8_t>(word >> 16),
                                   static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
    out.insert(out.end(), bytes, bytes + 4);
}

char tagOf(const OSCMessage::Value& value)
{
    switch (value.index()) {
    case 0:
        return 'i';
    case 1:
        return 'f';
    default:
        return 's';
    }
}

constexpr std::size_t noString = static_cast<std::size_t>(-1);

constexpr std::uint32_t highBits = 0x80808080u;
constexpr std::uint32_t lowBits = 0x01010101u;

// The four bytes at p with the first in the lowest place, whatever the machine's byte order.
inline std::uint32_t loadLittleEndian(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Finds the end of the padded string at pos (always a multiple of 4, as every item ends on a word
// boundary): the index of its terminating zero, or noString when it is unterminated, holds a byte
// `wordOK` refuses, is short of its padding or is padded with anything but zeros. Whole words are
// tested at once, so the receive path reads each byte once and four at a time.
template <class WordOK>
[[gnu::always_inline]] inline std::size_t stringEnd(std::span<const std::uint8_t> bytes, std::size_t pos,
                                                    WordOK wordOK)
{
    for (std::size_t at = pos; bytes.size() - at >= 4; at += 4) {
        const std::uint32_t w = loadLittleEndian(bytes.data() + at);
        const std::uint32_t zeros = (w - lowBits) & ~w & highBits;
        if (!zeros) {
            if (!wordOK(w)) return noString;
            continue;
        }
        // The lowest flag marks the first zero byte exactly (false flags only ever sit above a
        // true zero). From there on the word is terminator and padding, so all zero; the bytes
        // before it are tested with the padding replaced by a letter every rule accepts.
        const unsigned zero = static_cast<unsigned>(std::countr_zero(zeros)) / 8;
        const std::uint32_t text = zero ? 0xFFFFFFFFu >> (32 - 8 * zero) : 0;
        if ((w & ~text) != 0 || !wordOK((w & text) | (0x41414141u & ~text))) return noString;
        return at + zero;
    }
    return noString;
}

// Address bytes are printable ASCII, 0x21 to 0x7E. With every high bit clear, adding 0x5F sets a
// byte's high bit exactly when it is at least 0x21, and adding 1 exactly when it is 0x7F; neither
// sum carries into the next byte.
// (Function objects rather than functions, so that each use of stringEnd inlines its rule.)
constexpr auto addressWord = [](std::uint32_t w) {
    return (w & highBits) == 0 && ((w + 0x5F5F5F5Fu) & highBits) == highBits &&
           ((w + lowBits) & highBits) == 0;
};
constexpr auto anyWord = [](std::uint32_t) { return true; };

std::string_view textAt(std::span<const std::uint8_t> bytes, std::size_t pos, std::size_t zero)
{
    return {reinterpret_cast<const char*>(bytes.data() + pos), zero - pos};
}

std::size_t afterString(std::size_t zero)
{
    return (zero & ~std::size_t{3}) + 4;
}

// Overwrites a reused string. Texts of the same length as before (every "HH:MM:SS" time, most
// repeated addresses) are copied in place, skipping the general replace path.
void setText(std::string& target, std::string_view text)
{
    if (target.size() == text.size()) {
        if (!text.empty()) std::memcpy(target.data(), text.data(), text.size());
        return;
    }
    target.assign(text);
}

std::uint32_t readWord(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

} // namespace

std::size_t OSCMessage::packetSize() const
{
    std::size_t size = paddedStringSize(address.size()) + paddedStringSize(1 + arguments.size());
    for (const Value& value : arguments)
        size += value.index() == 2 ? paddedStringSize(std::get<2>(value).size()) : 4;
    return size;
}

void OSCMessage::appendPacket(std::vector<std::uint8_t>& out) const
{
    out.reserve(out.size() + packetSize());
    appendString(out, address);

    const std::size_t tagStart = out.size();
    out.resize(tagStart + paddedStringSize(1 + arguments.size()), 0);
    out[tagStart] = ',';
    for (std::size_t i = 0; i < arguments.size(); ++i)
        out[tagStart + 1 + i] = static_cast<std::uint8_t>(tagOf(arguments[i]));

    for (const Value& value : arguments) {
        if (const auto* i = std::get_if<std::int32_t>(&value))
            appendWord(out, static_cast<std::uint32_t>(*i));
        else if (const auto* f = std::get_if<float>(&value))
            appendWord(out, std::bit_cast<std::uint32_t>(*f)); // the exact bit pattern, never widened
        else
            appendString(out, std::get<std::string>(value));
    }
}

std::vector<std::uint8_t> OSCMessage::packet() const
{
    std::vector<std::uint8_t> out;
    appendPacket(out);
    return out;
}

bool OSCMessage::validAddress(std::string_view address)
{
    if (address.size() < 2 || address.front() != '/') return false;
    for (char c : address) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x21 || b > 0x7E) return false;
    }
    return true;
}

bool OSCMessage::fromPacket(std::span<const std::uint8_t> bytes, OSCMessage& into)
{
    const auto fail = [&into] {
        into.address.clear();
        into.arguments.clear();
        return false;
    };

    // The address: printable ASCII only, which also makes it valid UTF-8.
    const std::size_t addressZero = stringEnd(bytes, 0, addressWord);
    if (addressZero == noString || addressZero < 2 || bytes[0] != '/') return fail();
    std::size_t pos = afterString(addressZero);

    // The tags: a comma, then only i, f and s.
    const std::size_t tagsZero = stringEnd(bytes, pos, anyWord);
    if (tagsZero == noString || tagsZero == pos || bytes[pos] != ',') return fail();
    const std::string_view tags = textAt(bytes, pos + 1, tagsZero);
    for (char tag : tags)
        if (tag != 'i' && tag != 'f' && tag != 's') return fail();
    pos = afterString(tagsZero);
    // Every argument takes at least four bytes, so the argument list never outgrows the input.
    if (tags.size() > (bytes.size() - pos) / 4) return fail();

    setText(into.address, textAt(bytes, 0, addressZero));
    into.arguments.resize(tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i) {
        Value& value = into.arguments[i];
        if (tags[i] == 's') {
            const std::size_t zero = stringEnd(bytes, pos, anyWord);
            if (zero == noString) return fail();
            const std::string_view text = textAt(bytes, pos, zero);
            if (!utf8::valid(text)) return fail();
            if (auto* existing = std::get_if<std::string>(&value))
                setText(*existing, text); // keeps the storage of an earlier message
            else
                value.emplace<std::string>(text);
            pos = afterString(zero);
            continue;
        }
        if (bytes.size() - pos < 4) return fail();
        const std::uint32_t word = readWord(bytes.data() + pos);
        pos += 4;
        if (tags[i] == 'i')
            value = static_cast<std::int32_t>(word);
        else
            value = std::bit_cast<float>(word);
    }
    if (pos != bytes.size()) return fail();
    return true;
}

std::optional<OSCMessage> OSCMessage::fromPacket(std::span<const std::uint8_t> bytes)
{
    OSCMessage message;
    if (!fromPacket(bytes, message)) return std::nullopt;
    return message;
}

std::string_view errorDescription(OSCMessage::Invalid error)
{
    switch (error) {
    case OSCMessage::Invalid::message:
        return "Invalid OSC message.";
    case OSCMessage::Invalid::command:
        return "Unknown OSC command or invalid arguments.";
    case OSCMessage::Invalid::port:
        return "Enter a port from 1 to 65535.";
    case OSCMessage::Invalid::destination:
        return "Enter a destination host and port.";
    }
    return "Invalid OSC message.";
}

} // namespace tarnwick
