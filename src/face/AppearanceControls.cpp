/*
 * Turns appearance settings into what the controls show. Captions and accessibility values all
 * pass through truncatedPercent(), so the seen and the spoken number agree. The well colours come
 * from the same parsing rules that colour the drawn face.
 */
#include "face/AppearanceControls.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

AppearanceVisibility appearanceVisibility(const FaceAppearance& a)
{
    const bool square = a.faceShape == FaceShape::square;
    // Filled by position: all six are bools, so reordering the fields of AppearanceVisibility
    // would swap controls without a compile error.
    return {square,
            square,
            square && a.squareRoundedCorners,
            a.showSecondsHand,
            a.showSecondsHand,
            a.showSecondsHand && a.hideSecondsAtHighSpeed};
}

long long truncatedPercent(double value)
{
    // Stored values can come from settings files; keep the conversion defined for any of them.
    if (!std::isfinite(value)) return 0;
    // Clamping comes before the cast, since converting a double beyond the range of long long is
    // undefined: 1e20 gives 1000000000000000.
    return static_cast<long long>(std::trunc(std::clamp(value, -1e15, 1e15)));
}

std::string faceSizeCaption(double faceSize)
{
    return "Face size: " + std::to_string(truncatedPercent(faceSize)) + "%";
}

std::string cornerRadiusCaption(double cornerRadius)
{
    return "Corner radius: " + std::to_string(truncatedPercent(cornerRadius)) + "%";
}

std::string faceSizeAccessibilityValue(double faceSize)
{
    return std::to_string(truncatedPercent(faceSize)) + " percent";
}

std::string cornerRadiusAccessibilityValue(double cornerRadius)
{
    return std::to_string(truncatedPercent(cornerRadius)) + " percent of face width";
}

FaceColor faceWellColor(const FaceAppearance& appearance)
{
    return opaqueColor(faceComponents(appearance));
}

FaceColor panelWellColor(const FaceAppearance& appearance, bool darkAppearance)
{
    // A stored panel text that doesn't read also ends in the grey below.
    if (const auto panel = panelBackground(appearance)) return *panel;
    const double grey = darkAppearance ? 0.12 : 0.95;
    return {grey, grey, grey, 1};
}

} // namespace tarnwick
