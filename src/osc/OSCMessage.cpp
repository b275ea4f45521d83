#include "osc/OSCMessage.h"
#include "osc/OSCUTF8.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr std::uint64_t highBits = 0x8080808080808080u;
constexpr std::uint64_t lowBits = 0x0101010101010101u;
constexpr std::uint64_t letters = 0x4141414141414141u; // "AAAAAAAA", which every rule accepts

// The bytes at p with the first in the lowest place, whatever the machine's byte order.
inline std::uint64_t load8(const std::uint8_t* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

inline std::uint64_t load4(const std::uint8_t* p)
{
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
    return w;
}

// The lowest `n` bytes of a word (n from 0 to 8).
constexpr std::uint64_t lowBytes(unsigned n)
{
    return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
}

// For a first zero byte at z in an eight-byte chunk: the text before it, and the terminator with
// its padding (from z to the end of its four-byte word).
struct Masks {
    std::uint64_t text, padding;
};
constexpr auto zeroMasks = [] {
    std::array<Masks, 8> masks{};
    for (unsigned z = 0; z < 8; ++z)
        masks[z] = {lowBytes(z), lowBytes((z | 3) + 1) & ~lowBytes(z)};
    return masks;
}();

// Finds the end of the padded string at pos (always a multiple of 4, as every item ends on a word
// boundary): the index of its terminating zero, or noString when it is unterminated, holds a byte
// `wordOK` refuses, is short of its padding or is padded with anything but zeros. Eight bytes are
// tested at once, four for a last word, so the receive path reads each byte once and in few steps.
template <class WordOK>
[[gnu::always_inline]] inline std::size_t stringEnd(std::span<const std::uint8_t> bytes, std::size_t pos,
                                                    WordOK wordOK)
{
    const std::uint8_t* p = bytes.data();
    const std::size_t size = bytes.size();
    for (std::size_t at = pos; size - at >= 4;) {
        // A last word of four stands in the low half; the high half gets letters, never a zero.
        const bool whole = size - at >= 8;
        const std::uint64_t w = whole ? load8(p + at) : (load4(p + at) | (letters << 32));
        const std::uint64_t zeros = (w - lowBits) & ~w & highBits;
        if (!zeros) {
            if (!wordOK(w)) return noString;
            at += whole ? 8 : 4;
            continue;
        }
        // The lowest flag marks the first zero byte exactly (false flags only ever sit above a
        // true zero). From there to the end of its four-byte word comes padding, all zero; what
        // follows belongs to the next item. The bytes before the zero are tested with the rest
        // replaced by letters.
        const unsigned zero = static_cast<unsigned>(std::countr_zero(zeros)) / 8;
        const Masks m = zeroMasks[zero];
        if ((w & m.padding) != 0 || !wordOK((w & m.text) | (letters & ~m.text))) return noString;
        return at + zero;
    }
    return noString;
}

#if defined(__SSE2__)
// For a first zero at z among sixteen bytes: the text before it, and the terminator with its
// padding (from z to the end of its four-byte word), one bit a byte.
struct ZeroBits {
    unsigned text, padding;
};
constexpr auto zeroBits = [] {
    std::array<ZeroBits, 16> bits{};
    for (unsigned z = 0; z < 16; ++z)
        bits[z] = {(1u << z) - 1, ((1u << ((z | 3) + 1)) - 1) & ~((1u << z) - 1)};
    return bits;
}();

// The same search sixteen bytes at a time, the common case: every string of fewer than sixteen
// bytes is found in one step. Near the end of the packet the sixteen bytes that end it are read
// and those before `pos` ignored, so nothing outside the packet is touched; a packet shorter than
// sixteen bytes goes to the word-at-a-time search. `address` applies the address rule to the text;
// otherwise the text's non-ASCII bytes are added to `nonASCII` for the caller's UTF-8 check.
template <bool address> struct Chunk {
    unsigned zeros = 0; // one bit a byte, from `at` on
    unsigned good = 0;  // bytes the rule accepts (address) or ASCII bytes (any string)
    unsigned valid = 0; // bytes of the chunk within the packet

    [[gnu::always_inline]] Chunk(const std::uint8_t* p, std::size_t size, std::size_t at)
    {
        // Two loads rather than one from a chosen place: the first reads where the string starts
        // without waiting on a comparison, and the last sixteen bytes do not depend on `at` at all.
        if (size - at >= 16) [[likely]]
            flag(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), 0);
        else
            flag(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size - 16)),
                 static_cast<unsigned>(16 - (size - at)));
    }

    // The flags of sixteen bytes read `skip` bytes before `at`.
    [[gnu::always_inline]] void flag(__m128i v, unsigned skip)
    {
        zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))) >> skip;
        if constexpr (address) // signed compares: 0x21 to 0x7E, and no byte of 0x80 or more
            good = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
                       _mm_cmpgt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F))))) >>
                   skip;
        else
            good = ~(static_cast<unsigned>(_mm_movemask_epi8(v)) >> skip);
        valid = 16 - skip;
    }
};

// The end of the string whose terminator lies in `chunk` (read at `at`), or noString.
template <bool address>
[[gnu::always_inline]] inline std::size_t endIn(const Chunk<address>& chunk, std::size_t at,
                                                unsigned& nonASCII)
{
    // Past the packet's end no zeros are flagged, so padding cut short fails the padding test.
    const unsigned zero = static_cast<unsigned>(std::countr_zero(chunk.zeros));
    const auto [text, padding] = zeroBits[zero];
    if ((chunk.zeros & padding) != padding) return noString;
    if constexpr (address) {
        if ((chunk.good & text) != text) return noString;
    } else {
        nonASCII |= ~chunk.good & text;
    }
    return at + zero;
}

// A string of sixteen bytes or more: the rest of the search, out of line.
template <bool address>
[[gnu::noinline]] std::size_t longStringEnd(std::span<const std::uint8_t> bytes, std::size_t at,
                                            unsigned& nonASCII)
{
    for (; at < bytes.size(); at += 16) {
        const Chunk<address> chunk(bytes.data(), bytes.size(), at);
        if (chunk.zeros != 0) return endIn(chunk, at, nonASCII);
        if (chunk.valid < 16) return noString; // unterminated
        if constexpr (address) {
            if (chunk.good != 0xFFFFu) return noString;
        } else {
            nonASCII |= ~chunk.good & 0xFFFFu;
        }
    }
    return noString;
}

template <bool address>
[[gnu::always_inline]] inline std::size_t stringEnd16(std::span<const std::uint8_t> bytes, std::size_t pos,
                                                      unsigned& nonASCII)
{
    if (pos >= bytes.size()) return noString;
    const Chunk<address> chunk(bytes.data(), bytes.size(), pos);
    if (chunk.zeros != 0) return endIn(chunk, pos, nonASCII);
    return longStringEnd<address>(bytes, pos, nonASCII);
}
#endif

// Address bytes are printable ASCII, 0x21 to 0x7E. With every high bit clear, adding 0x5F sets a
// byte's high bit exactly when it is at least 0x21, and adding 1 exactly when it is 0x7F; neither
// sum carries into the next byte.
// (Function objects rather than functions, so that each use of stringEnd inlines its rule.)
constexpr auto addressWord = [](std::uint64_t w) {
    return (w & highBits) == 0 && ((w + 0x5F5F5F5F5F5F5F5Fu) & highBits) == highBits &&
           ((w + lowBits) & highBits) == 0;
};

std::string_view textAt(std::span<const std::uint8_t> bytes, std::size_t pos, std::size_t zero)
{
    return {reinterpret_cast<const char*>(bytes.data() + pos), zero - pos};
}

std::size_t afterString(std::size_t zero)
{
    return (zero & ~std::size_t{3}) + 4;
}

// Overwrites a reused string. Texts of the same length as before (every "HH:MM:SS" time, most
// repeated addresses) are copied in place in a few fixed-size moves, skipping the general
// replace path and the library's copy.
[[gnu::always_inline]] inline void setText(std::string& target, std::string_view text)
{
    const std::size_t n = text.size();
    if (target.size() != n) {
        target.assign(text);
        return;
    }
    char* d = target.data();
    const char* s = text.data();
    if (n > 16) {
        std::memcpy(d, s, n);
    } else if (n >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8); // the tail, overlapping what is already copied
    } else if (n >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            d[i] = s[i];
    }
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

namespace {

// The end of a string of any bytes at `at`, sixteen bytes at a time or word by word; `nonASCII`
// is non-zero when its text holds a byte of 0x80 or more.
template <bool wide>
[[gnu::always_inline]] inline std::size_t anyStringEnd(std::span<const std::uint8_t> bytes, std::size_t at,
                                                       std::uint64_t& nonASCII)
{
#if defined(__SSE2__)
    if constexpr (wide) {
        unsigned seen = 0;
        const std::size_t zero = stringEnd16<false>(bytes, at, seen);
        nonASCII = seen;
        return zero;
    }
#endif
    std::uint64_t seen = 0;
    const std::size_t zero = stringEnd(bytes, at, [&seen](std::uint64_t w) {
        seen |= w;
        return true;
    });
    nonASCII = seen & highBits;
    return zero;
}

template <bool wide> [[gnu::always_inline]] inline std::size_t addressEnd(std::span<const std::uint8_t> bytes)
{
#if defined(__SSE2__)
    if constexpr (wide) {
        unsigned unused = 0;
        return stringEnd16<true>(bytes, 0, unused);
    }
#endif
    return stringEnd(bytes, 0, addressWord);
}

// A malformed packet leaves the message empty. Out of line, so that the work of clearing it
// does not weigh on the decoding of good packets.
[[gnu::noinline, gnu::cold]] bool failed(OSCMessage& into)
{
    into.address.clear();
    into.arguments.clear();
    return false;
}

template <bool wide> bool decode(std::span<const std::uint8_t> bytes, OSCMessage& into)
{
    using Value = OSCMessage::Value;
    const auto fail = [&into] { return failed(into); };

    // The address: printable ASCII only, which also makes it valid UTF-8.
    const std::size_t addressZero = addressEnd<wide>(bytes);
    if (addressZero == noString || addressZero < 2 || bytes[0] != '/') return fail();
    std::size_t pos = afterString(addressZero);

    // The tags: a comma, then only i, f and s (checked as the arguments are read).
    std::uint64_t nonASCII = 0;
    const std::size_t tagsZero = anyStringEnd<wide>(bytes, pos, nonASCII);
    if (tagsZero == noString || tagsZero == pos || bytes[pos] != ',') return fail();
    const std::string_view tags = textAt(bytes, pos + 1, tagsZero);
    pos = afterString(tagsZero);
    // Every argument takes at least four bytes, so the argument list never outgrows the input.
    if (tags.size() > (bytes.size() - pos) / 4) return fail();

    setText(into.address, textAt(bytes, 0, addressZero));
    if (into.arguments.size() != tags.size()) into.arguments.resize(tags.size());
    // A local pointer: the stores below could otherwise be taken to change the vector's own.
    Value* value = into.arguments.data();
    for (const char tag : tags) {
        switch (tag) {
        case 'i':
        case 'f': {
            if (bytes.size() - pos < 4) return fail();
            const std::uint32_t word = readWord(bytes.data() + pos);
            pos += 4;
            if (tag == 'i') {
                if (auto* i = std::get_if<std::int32_t>(value))
                    *i = static_cast<std::int32_t>(word);
                else
                    value->emplace<std::int32_t>(static_cast<std::int32_t>(word));
            } else if (auto* f = std::get_if<float>(value)) {
                *f = std::bit_cast<float>(word);
            } else {
                value->emplace<float>(std::bit_cast<float>(word));
            }
            break;
        }
        case 's': {
            // All ASCII, as most strings are, is valid UTF-8: the full check only for the rest.
            const std::size_t zero = anyStringEnd<wide>(bytes, pos, nonASCII);
            if (zero == noString) return fail();
            const std::string_view text = textAt(bytes, pos, zero);
            if (nonASCII != 0 && !utf8::valid(text)) return fail();
            if (auto* existing = std::get_if<std::string>(value))
                setText(*existing, text); // keeps the storage of an earlier message
            else
                value->emplace<std::string>(text);
            pos = afterString(zero);
            break;
        }
        default:
            return fail();
        }
        ++value;
    }
    if (pos != bytes.size()) return fail();
    return true;
}

} // namespace

bool OSCMessage::fromPacket(std::span<const std::uint8_t> bytes, OSCMessage& into)
{
    // Sixteen bytes at a time needs a packet of at least sixteen bytes to read from.
    if (bytes.size() >= 16) return decode<true>(bytes, into);
    return decode<false>(bytes, into);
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
