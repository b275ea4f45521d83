// The text syntax of a typed OSC line: an address, then arguments separated by white space.
#include "osc/OSCMessage.h"
#include "osc/OSCUTF8.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace tarnwick {

namespace {

// The number syntax must not follow the process locale (a German desktop would otherwise read
// "2,5" as a number and "2.5" as text), so numbers are read in a "C" locale of their own, made once.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

std::size_t skipSpace(std::string_view text, std::size_t at)
{
    while (at < text.size()) {
        const std::size_t n = utf8::whiteSpaceAt(text, at);
        if (!n) break;
        at += n;
    }
    return at;
}

std::size_t nextSpace(std::string_view text, std::size_t at)
{
    while (at < text.size() && !utf8::whiteSpaceAt(text, at))
        ++at;
    return at;
}

std::string_view trim(std::string_view text)
{
    std::size_t begin = skipSpace(text, 0);
    std::size_t end = text.size();
    // Walk back over whole characters: find the start of the last character, test it, repeat.
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
            --start;
        if (utf8::whiteSpaceAt(text.substr(0, end), start) != end - start) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::optional<std::int32_t> integerToken(std::string_view token)
{
    std::string_view digits = token;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // from_chars takes the minus sign but not the plus sign.
    const std::string_view number = token.front() == '+' ? digits : token;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
    return value;
}

std::optional<float> floatToken(std::string_view token)
{
    const std::string text(token); // strtof needs the terminating zero
    char* end = nullptr;
    const float value = strtof_l(text.c_str(), &end, cLocale());
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

OSCMessage::Value classify(std::string_view token)
{
    if (const auto i = integerToken(token)) return *i;
    if (const auto f = floatToken(token)) return *f;
    return std::string(token);
}

} // namespace

std::optional<OSCMessage> OSCMessage::fromText(std::string_view line)
{
    // Lines come from text fields and settings files; a line that is not UTF-8 would produce
    // strings our own decoder refuses, so it is not a message.
    if (!utf8::valid(line)) return std::nullopt;
    const std::string_view text = trim(line);
    if (text.find('\0') != std::string_view::npos) return std::nullopt;

    const std::size_t addressEnd = nextSpace(text, 0);
    OSCMessage message;
    message.address.assign(text.substr(0, addressEnd));
    if (!validAddress(message.address)) return std::nullopt;

    std::size_t at = addressEnd;
    for (;;) {
        at = skipSpace(text, at);
        if (at == text.size()) break;
        if (text[at] == '"') {
            const std::size_t close = text.find('"', at + 1);
            if (close == std::string_view::npos) return std::nullopt;
            const std::size_t after = close + 1;
            if (after < text.size() && !utf8::whiteSpaceAt(text, after)) return std::nullopt;
            message.arguments.emplace_back(std::in_place_type<std::string>,
                                           text.substr(at + 1, close - at - 1));
            at = after;
            continue;
        }
        const std::size_t end = nextSpace(text, at);
        message.arguments.push_back(classify(text.substr(at, end - at)));
        at = end;
    }
    return message;
}

} // namespace tarnwick
