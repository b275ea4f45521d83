#pragma once
// What the OSC transports report when something fails: either one of the subsystem's own
// errors (OSCMessage::Invalid), an operating-system error (errno), a network-layer description,
// or the QLab workspace refusal. The controller shows errorDescription() as a status line.
#include "osc/OSCMessage.h"

#include <optional>
#include <string>
#include <variant>

namespace tarnwick {

class OSCError {
public:
    enum class Kind { invalid, system, network, workspace };

    OSCError(OSCMessage::Invalid invalid); // NOLINT(google-explicit-constructor): errors convert freely
    // The text of errno `code` as the C library words it ("Address already in use").
    static OSCError system(int code);
    // A description produced by the network layer ("Connection refused", "Host not found").
    static OSCError network(std::string description);
    // A QLab workspace ID that cannot be used, or a passcode holding a zero byte.
    static OSCError workspace();

    Kind kind() const { return kind_; }
    std::optional<OSCMessage::Invalid> invalid() const;
    int systemCode() const { return code_; } // errno for system errors, else 0
    const std::string& errorDescription() const { return description_; }

    friend bool operator==(const OSCError&, const OSCError&) = default;

private:
    OSCError(Kind kind, OSCMessage::Invalid invalid, int code, std::string description);

    Kind kind_;
    OSCMessage::Invalid invalid_;
    int code_;
    std::string description_;
};

// A value or the reason there is none.
template <class T> using OSCResult = std::variant<T, OSCError>;

} // namespace tarnwick
