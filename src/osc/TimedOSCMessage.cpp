/*
 * Reads, writes and checks timed commands, and finds which of them a stretch of clock travel
 * crosses. Loading has two stages: fromJSON settles shape and types, and isValid then judges the
 * range of the time and the command itself, so an entry can load and still be invalid. Identifiers
 * pass through Uuid::parse on the way in and Uuid::text on the way out, which turns lower-case
 * input into upper case. The crossing search scans the whole list; TimedOSCIndex falls back on it
 * when its sorted times can't be used.
 */
#include "osc/TimedOSCMessage.h"

#include "clock/Crossing.h"
#include "osc/OSCMessage.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tarnwick {

namespace {

// Gives -1 for anything but a hexadecimal digit, hyphens included, so parse() refuses a hyphen in
// the wrong place.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

Uuid Uuid::version4(std::array<std::uint8_t, 16> bytes)
{
    Uuid uuid{bytes};
    // Only the high four bits are replaced: 0xFF becomes 0x4F.
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40); // version 4
    // Only the top two bits are replaced: 0xFF becomes 0xBF.
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return uuid;
}

std::optional<Uuid> Uuid::parse(std::string_view text)
{
    if (text.size() != 36) return std::nullopt;
    Uuid uuid;
    std::size_t byte = 0;
    // Steps one character over a hyphen and two over a digit pair. The groups have even lengths,
    // so a pair never straddles a hyphen, i + 1 stays within the text, and the 32 digits fill
    // exactly 16 bytes.
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        uuid.bytes[byte++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return uuid;
}

std::string Uuid::text() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // Hyphens before these bytes land at text offsets 8, 13, 18 and 23, where parse() expects
        // them.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

bool TimedOSCMessage::isValid() const
{
    if (!secondOfDayRange.contains(seconds)) return false;
    const auto message = OSCMessage::fromText(command);
    return message && message->packetSize() <= maxOSCPacketSize;
}

nlohmann::json TimedOSCMessage::toJSON() const
{
    return nlohmann::json{{"id", id.text()}, {"seconds", seconds}, {"command", command}};
}

std::optional<TimedOSCMessage> TimedOSCMessage::fromJSON(const nlohmann::json& json)
{
    if (!json.is_object()) return std::nullopt;
    const auto id = json.find("id");
    const auto seconds = json.find("seconds");
    const auto command = json.find("command");
    if (id == json.end() || seconds == json.end() || command == json.end()) return std::nullopt;
    if (!id->is_string() || !seconds->is_number_integer() || !command->is_string()) return std::nullopt;
    const auto uuid = Uuid::parse(id->get_ref<const std::string&>());
    if (!uuid) return std::nullopt;
    std::int64_t value;
    // An unsigned value above the signed maximum, such as 9223372036854775808, is refused here
    // because the cast would turn it negative.
    if (seconds->is_number_unsigned()) {
        const auto u = seconds->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        value = static_cast<std::int64_t>(u);
    } else {
        value = seconds->get<std::int64_t>();
    }
    return TimedOSCMessage{*uuid, value, command->get<std::string>()};
}

std::vector<std::size_t> TimedOSCMessage::crossed(std::span<const TimedOSCMessage> messages, double from,
                                                  double distance, Direction direction)
{
    std::vector<std::size_t> result;
    // Written as a negation so that a NaN distance also returns early.
    if (!(distance > 0)) return result;
    // Most ticks cross nothing: collect only the hits, so such a tick allocates nothing.
    std::vector<std::pair<double, std::size_t>> hits;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const double ahead = crossingDistance(static_cast<double>(messages[i].seconds), from, direction);
        if (crossedWithin(ahead, distance)) hits.emplace_back(ahead, i);
    }
    // Pairs compare by distance, then by list position, so ties keep list order without a stable
    // sort: (5,0), (5,2), (1,3) gives positions 3, 0, 2.
    std::sort(hits.begin(), hits.end());
    result.reserve(hits.size());
    for (const auto& hit : hits)
        result.push_back(hit.second);
    return result;
}

} // namespace tarnwick
