#pragma once
// An Open Sound Control message restricted to int32, float32 and string arguments, with its
// binary codec (OSC 1.0 message format; bundles are not supported).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarnwick {

// The largest packet any part of the program sends or accepts (largest UDP payload on IPv4).
inline constexpr std::size_t maxOSCPacketSize = 65'507;

struct OSCMessage {
    // integer (tag i), float (tag f), string (tag s). Equality compares case and payload;
    // floats compare numerically, so a NaN is never equal to anything.
    using Value = std::variant<std::int32_t, float, std::string>;

    // The error type of the whole OSC subsystem.
    enum class Invalid { message, command, port, destination };

    std::string address;
    std::vector<Value> arguments;

    friend bool operator==(const OSCMessage&, const OSCMessage&) = default;

    // Encoding never fails and does not validate.
    std::vector<std::uint8_t> packet() const;
    void appendPacket(std::vector<std::uint8_t>& out) const;
    std::size_t packetSize() const;

    // Decoding: a whole message, or nothing (Invalid::message) for anything malformed.
    static std::optional<OSCMessage> fromPacket(std::span<const std::uint8_t> bytes);
    // The same decoding into a caller-owned message whose storage is reused, so a receive loop
    // stops allocating once its message has grown; false, with `into` left empty, when malformed.
    static bool fromPacket(std::span<const std::uint8_t> bytes, OSCMessage& into);
    // The text syntax of a typed line: nothing (Invalid::message) when it is not valid.
    static std::optional<OSCMessage> fromText(std::string_view line);

    // Begins with "/", at least two bytes, every byte printable ASCII 0x21-0x7E.
    static bool validAddress(std::string_view address);
};

// "Invalid OSC message.", "Unknown OSC command or invalid arguments.",
// "Enter a port from 1 to 65535.", "Enter a destination host and port."
std::string_view errorDescription(OSCMessage::Invalid error);

} // namespace tarnwick
