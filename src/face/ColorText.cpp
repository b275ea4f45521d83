/*
 * Converts colours between stored text, hex notation and component arrays, and picks a contrasting
 * ink from the luminance. The parsers return nothing on bad input, not a partial colour. Writing
 * clamps to the range that reading demands, so written texts read back.
 */
#include "face/ColorText.h"

#include "face/DecimalText.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace tarnwick {
namespace {

// A whole piece must be one decimal number: no spaces, nothing left over. A single leading "+" is
// accepted as the usual number readers do; from_chars alone would refuse it.
std::optional<double> strictNumber(std::string_view piece)
{
    // The plus is stripped only when no second sign follows: "+0.5" reads as 0.5, while "+-0.5"
    // keeps its plus and from_chars refuses it.
    if (piece.size() > 1 && piece.front() == '+' && piece[1] != '-' && piece[1] != '+')
        piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

double linear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

std::optional<ColorComponents> colorComponents(std::string_view text)
{
    ColorComponents result{};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view piece =
            text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        if (const auto number = strictNumber(piece)) {
            if (count == result.size()) return std::nullopt; // a fourth number
            result[count++] = *number;
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (count != result.size()) return std::nullopt;
    // from_chars also reads "inf" and "nan", so parsing alone does not bound the values.
    for (const double c : result)
        if (!(c >= 0 && c <= 1)) // NaN fails too
            return std::nullopt;
    return result;
}

std::string colorText(const ColorComponents& components)
{
    std::string text;
    for (std::size_t i = 0; i < components.size(); ++i) {
        // The float type also selects the shortestDecimal overload, which gives "0.95" where the
        // widened double would need many more digits.
        float c = static_cast<float>(components[i]);
        if (!(c > 0)) // also NaN and -0
            c = 0;
        else if (c > 1)
            c = 1;
        if (i > 0) text += ',';
        text += shortestDecimal(c);
    }
    return text;
}

std::optional<ColorComponents> hexComponents(std::string_view text)
{
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    ColorComponents result{};
    for (std::size_t i = 0; i < 3; ++i) {
        unsigned value = 0;
        const char* first = text.data() + 1 + 2 * i;
        // The end check refuses a half-read pair such as "1g", where from_chars stops after one
        // digit.
        const auto [end, error] = std::from_chars(first, first + 2, value, 16);
        if (error != std::errc{} || end != first + 2) return std::nullopt;
        result[i] = double(value) / 255.0;
    }
    return result;
}

double relativeLuminance(const ColorComponents& c)
{
    return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
}

FaceColor ink(const ColorComponents& faceComponents)
{
    // Near 0.179 black and white contrast equally by the WCAG ratio: 0.229/0.05 and 1.05/0.229 are
    // both about 4.6. Grey 0.5 has luminance of about 0.214 and gets black.
    return relativeLuminance(faceComponents) >= 0.179 ? FaceColor{0, 0, 0, 1} : FaceColor{1, 1, 1, 1};
}

} // namespace tarnwick
