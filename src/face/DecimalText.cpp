/*
 * Writes floats and doubles through one template, so the digits are the shortest for the type
 * passed in.
 */
#include "face/DecimalText.h"

#include <charconv>
#include <cmath>

namespace tarnwick {
namespace {

template <class T> std::string format(T value)
{
    char buffer[64];
    const T magnitude = std::fabs(value);
    // 0.0001 stays plain while 0.00001 becomes "1e-05"; zero is named separately because it lies
    // below the lower limit.
    const bool plain = value == 0 || (magnitude >= T(1e-4) && magnitude < T(1e16));
    const auto result =
        plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
              : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string text(buffer, result.ptr);
    // Fixed form writes 1 as "1", so the fraction is added; exponent forms stay as they are.
    if (plain && std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
    return text;
}

} // namespace

std::string shortestDecimal(double value)
{
    return format(value);
}
std::string shortestDecimal(float value)
{
    return format(value);
}

} // namespace tarnwick
