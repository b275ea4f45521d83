#pragma once
// One drawing of the face: a plain value rebuilt from the settings and a clock reading every frame.
#include "face/FaceStyles.h"

namespace tarnwick {

// A colour as gamma-encoded sRGB components in 0–1 plus an opacity factor.
struct FaceColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    FaceColor withOpacity(double factor) const { return {red, green, blue, opacity * factor}; }
    friend bool operator==(const FaceColor&, const FaceColor&) = default;
};

struct ClockFace {
    double seconds = 0; // displayed time of day, 0 <= seconds < 86400
    FaceColor faceColor;
    FaceColor ink;       // outline and numerals
    FaceColor tickColor; // ticks and dots
    FaceColor handColor; // hands and hub
    bool showSecondsHand = true;
    HandStyle hands = HandStyle::classic;
    TickStyle ticks = TickStyle::all;
    NumeralStyle numerals = NumeralStyle::arabic;
    FaceShape shape = FaceShape::round;
    double faceSize = 100;         // percent of the smaller side of the surface
    double squareCornerRadius = 0; // percent of the face side; 0 is sharp
    TickLayout tickLayout = TickLayout::circular;
    SecondsHandMotion secondsHandMotion = SecondsHandMotion::smooth;

    friend bool operator==(const ClockFace&, const ClockFace&) = default;
};

} // namespace tarnwick
