#pragma once
// Readable failure output: messages print as address and typed arguments, not as raw bytes.
#include "osc/OSCMessage.h"

#include <ostream>

namespace tarnwick {

inline void PrintTo(const OSCMessage& message, std::ostream* out)
{
    *out << message.address;
    for (const auto& value : message.arguments) {
        if (const auto* i = std::get_if<std::int32_t>(&value))
            *out << " i:" << *i;
        else if (const auto* f = std::get_if<float>(&value))
            *out << " f:" << *f;
        else
            *out << " s:\"" << std::get<std::string>(value) << '"';
    }
}

} // namespace tarnwick
