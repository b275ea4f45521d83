/*
 * Resolves the stored colour texts and options into a ClockFace ready for layout. The face colour
 * is settled first, with the default standing in for text that does not parse, and the ink is
 * derived from it. Ticks and hands use their own text when it parses and that ink otherwise; the
 * panel has no such fallback.
 */
#include "face/FaceAppearance.h"

#include <algorithm>

namespace tarnwick {

ColorComponents defaultFaceComponents()
{
    // Parsed once, on the first call. The optional is dereferenced unchecked, so defaultFaceColor
    // must remain a text colorComponents() can read.
    static const ColorComponents components = *colorComponents(defaultFaceColor);
    return components;
}

ColorComponents faceComponents(const FaceAppearance& appearance)
{
    return colorComponents(appearance.faceColor).value_or(defaultFaceComponents());
}

FaceColor inkColor(const FaceAppearance& appearance)
{
    return ink(faceComponents(appearance));
}

FaceColor tickColor(const FaceAppearance& appearance)
{
    if (const auto c = colorComponents(appearance.tickColor)) return opaqueColor(*c);
    return inkColor(appearance);
}

FaceColor handColor(const FaceAppearance& appearance)
{
    if (const auto c = colorComponents(appearance.handColor)) return opaqueColor(*c);
    return inkColor(appearance);
}

std::optional<FaceColor> panelBackground(const FaceAppearance& appearance)
{
    if (const auto c = colorComponents(appearance.panelColor)) return opaqueColor(*c);
    return std::nullopt;
}

bool secondsHandShown(const FaceAppearance& appearance, double multiplier)
{
    // With a threshold of 60, a multiplier of 60 still shows the hand and 60.5 hides it.
    return appearance.showSecondsHand &&
           (!appearance.hideSecondsAtHighSpeed || multiplier <= double(appearance.secondsHandThreshold));
}

ClockFace clockFace(const FaceAppearance& appearance, double seconds, double multiplier)
{
    const ColorComponents face = faceComponents(appearance);
    ClockFace result;
    result.seconds = seconds;
    result.faceColor = opaqueColor(face);
    result.ink = ink(face);
    result.tickColor = tickColor(appearance);
    result.handColor = handColor(appearance);
    result.showSecondsHand = secondsHandShown(appearance, multiplier);
    result.hands = appearance.hands;
    result.ticks = appearance.ticks;
    result.numerals = appearance.numerals;
    result.shape = appearance.faceShape;
    result.faceSize = appearance.faceSize;
    // Zero means sharp corners: reach() then skips its corner arc.
    result.squareCornerRadius = appearance.squareRoundedCorners ? appearance.squareCornerRadius : 0;
    result.tickLayout = appearance.squareTickLayout;
    result.secondsHandMotion = appearance.secondsHandMotion;
    return result;
}

std::int64_t clampedSecondsHandThreshold(std::int64_t entered)
{
    return secondsHandThresholdRange.clamp(entered);
}

} // namespace tarnwick
