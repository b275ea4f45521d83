/*
 * Builds the errors the OSC transports report: each way of making one hands its kind, code and
 * finished text to the private constructor, so the text is fixed from then on.
 */
#include "osc/OSCError.h"

#include <cstring>
#include <utility>

namespace tarnwick {

OSCError::OSCError(Kind kind, OSCMessage::Invalid invalid, int code, std::string description)
    : kind_(kind), invalid_(invalid), code_(code), description_(std::move(description))
{
}

OSCError::OSCError(OSCMessage::Invalid invalid)
    : OSCError(Kind::invalid, invalid, 0, std::string(tarnwick::errorDescription(invalid)))
{
}

OSCError OSCError::system(int code)
{
    // Only the main thread reports these, so the C library's shared buffer is safe here.
    return OSCError(Kind::system, OSCMessage::Invalid::message, code, std::strerror(code));
}

OSCError OSCError::network(std::string description)
{
    return OSCError(Kind::network, OSCMessage::Invalid::message, 0, std::move(description));
}

OSCError OSCError::workspace()
{
    return OSCError(Kind::workspace, OSCMessage::Invalid::message, 0, "Enter a valid QLab workspace ID.");
}

std::optional<OSCMessage::Invalid> OSCError::invalid() const
{
    // The other kinds store Invalid::message merely to fill the field, so it must not be passed on
    // as a reason.
    if (kind_ != Kind::invalid) return std::nullopt;
    return invalid_;
}

} // namespace tarnwick
