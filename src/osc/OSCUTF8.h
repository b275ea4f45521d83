#pragma once
// UTF-8 helpers shared by the packet decoder and the text syntax (internal to the OSC library).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tarnwick::utf8 {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool valid(const std::uint8_t* p, std::size_t n)
{
    std::size_t i = 0;
    // The common case, all ASCII, eight bytes at a time.
    for (std::uint64_t w; n - i >= 8; i += 8) {
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080u) break;
    }
    while (i < n) {
        const std::uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        std::uint8_t lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (n - i - 1 < extra || p[i + 1] < lo || p[i + 1] > hi) return false;
        for (std::size_t k = 2; k <= extra; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

inline bool valid(std::string_view text)
{
    return valid(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The byte length of the white-space character (Unicode White_Space property) that starts at
// `at` in valid UTF-8, or 0 when the character there is not white space.
inline std::size_t whiteSpaceAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[at + k]); };
    const std::size_t left = text.size() - at;
    const std::uint8_t b = byte(0);
    if (b < 0x80) return (b == ' ' || (b >= 0x09 && b <= 0x0D)) ? 1 : 0;
    if (b == 0xC2 && left >= 2) return (byte(1) == 0x85 || byte(1) == 0xA0) ? 2 : 0; // U+0085, U+00A0
    if (left < 3) return 0;
    const std::uint32_t cp = (b & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    if (b < 0xE0 || b > 0xEF) return 0;
    const bool space = cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
                       cp == 0x202F || cp == 0x205F || cp == 0x3000;
    return space ? 3 : 0;
}

} // namespace tarnwick::utf8
