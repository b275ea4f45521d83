#pragma once
// Colours stored as text: three gamma-encoded sRGB components in 0–1 joined by "," ("0.95,0.88,0.71").
#include "face/ClockFace.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

using ColorComponents = std::array<double, 3>;

// Reads a colour text. Pieces between commas that are not plain numbers are dropped rather than
// rejected ("1,,0,0" reads as 1, 0, 0); the text reads only when exactly three numbers remain and
// each lies in 0–1.
std::optional<ColorComponents> colorComponents(std::string_view text);

// Writes a colour text from sRGB components as the picker resolves them (32-bit floats): each is
// clamped to 0–1 (wide-gamut picks are clipped, a value that is not a number becomes 0) and written
// as the shortest text that reads back to the same float, always with a fraction ("1.0").
std::string storedValue(const std::array<float, 3>& components);

// Relative luminance of gamma-encoded sRGB components.
double relativeLuminance(const ColorComponents& components);

// Black or white, whichever contrasts better with the face colour.
FaceColor ink(const ColorComponents& faceComponents);

inline FaceColor opaqueColor(const ColorComponents& c)
{
    return {c[0], c[1], c[2], 1};
}

} // namespace tarnwick
