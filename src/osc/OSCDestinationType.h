#pragma once
// Where outgoing OSC goes: a generic receiver over UDP, or a QLab workspace over TCP.
#include "base/EnumText.h"

namespace tarnwick {

enum class OSCDestinationType { generic, qlab };

template <> struct EnumCases<OSCDestinationType> {
    static constexpr std::array<std::pair<OSCDestinationType, std::string_view>, 2> list{{
        {OSCDestinationType::generic, "Generic OSC (UDP)"},
        {OSCDestinationType::qlab, "QLab (TCP)"},
    }};
};

} // namespace tarnwick
