/*
 * Turns one OSC message into a typed command, or into nothing when any part of it does not fit.
 * parse sorts by argument count and exact address, then hands the arguments to helpers that check
 * type and range. A message is accepted whole or not at all, and no state is kept between calls.
 */
#include "osc/OSCCommand.h"

#include "clock/ClockTime.h"

#include <algorithm>

namespace tarnwick {

namespace {

// The nearest 32-bit float to the slowest speed (0.01), widened: a sender that can only write
// floats must still be able to ask for it.
constexpr double smallestMultiplier = double(float(ClockTime::speedRange.low));
// This float lies just below 0.01, so comparing with 0.01 itself would refuse it. The assertion
// stops the build if the lower end of the speed range changes.
static_assert(smallestMultiplier == 0.009999999776482582);

// Works on plain char values because std::isdigit is undefined for the negative ones that
// non-ASCII bytes can give.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "#" and exactly six hexadecimal digits, either case.
bool isColourText(std::string_view text)
{
    return text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), isHexDigit);
}

// `lower` must already be in lower case, since only `text` is folded. Equal lengths are checked
// first, which keeps the index valid for both.
bool equalsIgnoringASCIICase(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

std::optional<Direction> direction(const OSCMessage::Value& argument)
{
    // Only ASCII letters lower-case to the letters of these two words, so an ASCII comparison
    // accepts exactly the texts a full Unicode lower-casing would.
    const auto* text = std::get_if<std::string>(&argument);
    if (!text) return std::nullopt;
    if (equalsIgnoringASCIICase(*text, "forward")) return Direction::forward;
    if (equalsIgnoringASCIICase(*text, "reverse")) return Direction::reverse;
    return std::nullopt;
}

} // namespace

std::optional<double> OSCCommand::multiplier(const OSCMessage::Value* argument)
{
    // A null pointer stands for a missing argument and is refused like a wrong type.
    if (!argument) return std::nullopt;
    double m;
    if (const auto* i = std::get_if<std::int32_t>(argument))
        m = *i;
    else if (const auto* f = std::get_if<float>(argument))
        m = *f;
    else
        return std::nullopt;
    if (!(m >= smallestMultiplier && m <= ClockTime::speedRange.high)) // also refuses NaN
        return std::nullopt;
    // Raises the float form of 0.01, which arrives as 0.009999999776482582, back to the real lower
    // limit, so results stay inside the speed range.
    return std::max(m, ClockTime::speedRange.low);
}

std::optional<int> OSCCommand::time(const OSCMessage::Value* argument)
{
    const auto* text = argument ? std::get_if<std::string>(argument) : nullptr;
    // The length test comes first and makes the fixed positions below valid. Single-digit hours
    // such as "9:00:00" are refused.
    if (!text || text->size() != 8 || (*text)[2] != ':' || (*text)[5] != ':') return std::nullopt;
    const std::string_view t = *text;
    for (std::size_t i : {0, 1, 3, 4, 6, 7})
        if (!isDigit(t[i])) return std::nullopt;
    // Relies on the digit check above: '2' and '3' give 2 * 10 + 3 = 23.
    const auto field = [&](std::size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
    const int hours = field(0), minutes = field(3), seconds = field(6);
    if (hours >= 24 || minutes >= 60 || seconds >= 60) return std::nullopt;
    // Seconds since midnight: "01:02:03" gives 3600 + 120 + 3 = 3723, and the largest result is
    // 86399 for "23:59:59".
    return hours * 3600 + minutes * 60 + seconds;
}

std::optional<OSCCommand> OSCCommand::parse(const OSCMessage& message)
{
    const std::string_view address = message.address;
    const auto& args = message.arguments;
    const OSCMessage::Value* first = args.empty() ? nullptr : &args[0];

    // These addresses take no argument; with one they match nothing further down and are refused.
    if (args.empty()) {
        if (address == "/clock/start") return OSCCommand{Start{}};
        if (address == "/clock/stop") return OSCCommand{Stop{}};
        if (address == "/clock/mode/toggle") return OSCCommand{ToggleMode{}};
    }
    if ((address == "/clock/mode/live" || address == "/clock/mode/playback") && args.size() <= 1) {
        Mode mode{address == "/clock/mode/live", std::nullopt};
        if (first) {
            mode.multiplier = multiplier(first);
            // The multiplier may be left out, but one that is given must be above 1: 1.5 passes
            // and 1 does not. A bad value refuses the whole message instead of switching the mode
            // without it.
            if (!mode.multiplier || !(*mode.multiplier > 1)) return std::nullopt;
        }
        return OSCCommand{mode};
    }
    if (args.size() == 1) {
        if (address == "/clock/multiplier") {
            const auto m = multiplier(first);
            return m ? std::optional(OSCCommand{Speed{*m}}) : std::nullopt;
        }
        if (address == "/clock/face/colour") {
            const auto* text = std::get_if<std::string>(first);
            // The text is passed on as sent, so the case of its digits is kept.
            if (!text || !isColourText(*text)) return std::nullopt;
            return OSCCommand{FaceColour{*text}};
        }
        if (address == "/clock/direction") {
            const auto d = direction(*first);
            return d ? std::optional(OSCCommand{SetDirection{*d}}) : std::nullopt;
        }
        if (address == "/clock/start/time") {
            const auto t = time(first);
            return t ? std::optional(OSCCommand{StartTime{*t}}) : std::nullopt;
        }
        if (address == "/clock/chase") {
            // 1 or 0, as an integer or a float that is exactly one of them.
            std::optional<bool> on;
            // The argument holds one type, so at most one of these two tests sets `on`. Values
            // such as 2 or 0.5, and other types, leave it empty and the message is refused.
            if (const auto* i = std::get_if<std::int32_t>(first); i && (*i == 0 || *i == 1)) on = *i == 1;
            if (const auto* f = std::get_if<float>(first); f && (*f == 0.0f || *f == 1.0f)) on = *f == 1.0f;
            return on ? std::optional(OSCCommand{Chase{*on}}) : std::nullopt;
        }
        if (address == "/clock/stop/time") {
            const auto t = time(first);
            return t ? std::optional(OSCCommand{StopTime{*t}}) : std::nullopt;
        }
    }
    // The order is fixed, speed first and then time, and both must be valid.
    if (args.size() == 2 && address == "/clock/catchup") {
        const auto m = multiplier(&args[0]);
        if (!m) return std::nullopt;
        const auto t = time(&args[1]);
        if (!t) return std::nullopt;
        return OSCCommand{Catchup{*m, *t}};
    }
    // Reached by unknown addresses and by known ones with the wrong number of arguments.
    return std::nullopt;
}

} // namespace tarnwick
