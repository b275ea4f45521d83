#pragma once
// An OSC command sent when the clock face passes a time of day, and the rule for which entries an
// interval of face travel crosses.
#include "clock/Direction.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// A 128-bit identifier, written in the 8-4-4-4-12 hexadecimal form.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    friend bool operator==(const Uuid&, const Uuid&) = default;

    // A version 4 (random) identifier made of `bytes` (random bytes, from the caller: this folder
    // does no I/O), with the version and variant bits set.
    static Uuid version4(std::array<std::uint8_t, 16> bytes);
    // The 8-4-4-4-12 form, hexadecimal digits in either case; nothing for anything else.
    static std::optional<Uuid> parse(std::string_view text);
    // The 8-4-4-4-12 form in upper case.
    std::string text() const;
};

struct TimedOSCMessage {
    Uuid id;
    std::int64_t seconds = 0; // a second of the day (secondOfDayRange)
    std::string command;      // a line in the OSC text syntax

    friend bool operator==(const TimedOSCMessage&, const TimedOSCMessage&) = default;

    // A second of the day, a command that parses, and a packet no larger than maxOSCPacketSize.
    bool isValid() const;

    // {"command": text, "id": "8-4-4-4-12 upper case", "seconds": integer}
    nlohmann::json toJSON() const;
    // Strict: an object whose "id" is a UUID text, "seconds" a JSON integer and "command" a
    // string; other keys are ignored. Validity (isValid) is the caller's to check.
    static std::optional<TimedOSCMessage> fromJSON(const nlohmann::json& json);

    // The positions in `messages` of the entries whose time the face crosses when it travels
    // `distance` face seconds from `from` in `direction` (the clock's crossing rule, Crossing.h),
    // nearest first, ties in list order.
    static std::vector<std::size_t> crossed(std::span<const TimedOSCMessage> messages, double from,
                                            double distance, Direction direction);
};

} // namespace tarnwick
