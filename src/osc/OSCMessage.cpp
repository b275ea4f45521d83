#include "osc/OSCMessage.h"
#include "osc/OSCUTF8.h"

#include <bit>
#include <cstring>

namespace tarnwick {

namespace {

// Every item of a packet ends on a 4-byte boundary, so padding depends only on the item's own
// length: a string of n bytes takes n + 1 rounded up to a multiple of 4 (a length already on the
// boundary still gets four zero bytes).
constexpr std::size_t paddedStringSize(std::size_t length) { return (length + 4) & ~std::size_t{3}; }

void appendString(std::vector<std::uint8_t>& out, std::string_view text)
{
    const std::size_t start = out.size();
    out.resize(start + paddedStringSize(text.size()), 0);
    if (!text.empty())
        std::memcpy(out.data() + start, text.data(), text.size());
}

void appendWord(std::vector<std::uint8_t>& out, std::uint32_t word)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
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

// Reads one padded string at pos; nothing when it is unterminated, not UTF-8, short of its
// padding or padded with anything but zeros.
std::optional<std::string_view> readString(std::span<const std::uint8_t> bytes, std::size_t& pos)
{
    const std::uint8_t* begin = bytes.data() + pos;
    const std::size_t remaining = bytes.size() - pos;
    const void* zero = remaining ? std::memchr(begin, 0, remaining) : nullptr;
    if (!zero)
        return std::nullopt;
    const std::size_t length = static_cast<const std::uint8_t*>(zero) - begin;
    const std::size_t padded = paddedStringSize(length);
    if (padded > remaining)
        return std::nullopt;
    for (std::size_t i = length + 1; i < padded; ++i)
        if (begin[i] != 0)
            return std::nullopt;
    if (!utf8::valid(begin, length))
        return std::nullopt;
    pos += padded;
    return std::string_view(reinterpret_cast<const char*>(begin), length);
}

std::uint32_t readWord(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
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
    if (address.size() < 2 || address.front() != '/')
        return false;
    for (char c : address) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x21 || b > 0x7E)
            return false;
    }
    return true;
}

std::optional<OSCMessage> OSCMessage::fromPacket(std::span<const std::uint8_t> bytes)
{
    std::size_t pos = 0;
    const auto address = readString(bytes, pos);
    if (!address)
        return std::nullopt;
    const auto tags = readString(bytes, pos);
    if (!tags || !validAddress(*address) || tags->empty() || tags->front() != ',')
        return std::nullopt;

    // Check the tags and the length they imply before allocating anything: every argument takes
    // at least four bytes, so the argument list never outgrows the input.
    const std::string_view argumentTags = tags->substr(1);
    for (char tag : argumentTags)
        if (tag != 'i' && tag != 'f' && tag != 's')
            return std::nullopt;
    if (argumentTags.size() > (bytes.size() - pos) / 4)
        return std::nullopt;

    OSCMessage message;
    message.address.assign(*address);
    message.arguments.reserve(argumentTags.size());
    for (char tag : argumentTags) {
        if (tag == 's') {
            const auto text = readString(bytes, pos);
            if (!text)
                return std::nullopt;
            message.arguments.emplace_back(std::in_place_type<std::string>, *text);
            continue;
        }
        if (bytes.size() - pos < 4)
            return std::nullopt;
        const std::uint32_t word = readWord(bytes.data() + pos);
        pos += 4;
        if (tag == 'i')
            message.arguments.emplace_back(static_cast<std::int32_t>(word));
        else
            message.arguments.emplace_back(std::bit_cast<float>(word));
    }
    if (pos != bytes.size())
        return std::nullopt;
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
