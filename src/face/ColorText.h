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

// The one writer of colour texts, whoever stores the colour (a colour well, an OSC command, a
// settings file): each component is clamped to 0–1 (wide-gamut picks are clipped, a value that is
// not a number becomes 0), taken at the colour picker's precision (a 32-bit float) and written as
// the shortest text that reads back to the same float, always with a fraction ("1.0").
std::string colorText(const ColorComponents& components);

// "#RRGGBB" (either case) as components; nothing for any other text.
std::optional<ColorComponents> hexComponents(std::string_view text);

// Relative luminance of gamma-encoded sRGB components.
double relativeLuminance(const ColorComponents& components);

// Black or white, whichever contrasts better with the face colour.
FaceColor ink(const ColorComponents& faceComponents);

inline FaceColor opaqueColor(const ColorComponents& c)
{
    return {c[0], c[1], c[2], 1};
}

} // namespace tarnwick
