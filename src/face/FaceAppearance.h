#pragma once
// The stored appearance settings as typed values, and the rules that turn them and a clock reading
// into the face to draw. The controller reads its preferences into FaceAppearance; nothing here
// reads the store, so every rule is checked without one.
#include "base/Range.h"
#include "face/ColorText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// Field for field the stored settings; the appearance feature fills every field from its
// preferences (the defaults are its keys').
struct FaceAppearance {
    std::string faceColor;  // "faceColor"
    std::string panelColor; // "panelColor"
    std::string tickColor;  // "tickColor"
    std::string handColor;  // "handColor"
    HandStyle hands{};
    TickStyle ticks{};
    NumeralStyle numerals{};
    bool showSecondsHand = false;
    SecondsHandMotion secondsHandMotion{};
    bool hideSecondsAtHighSpeed = false;
    std::int64_t secondsHandThreshold = 0;
    FaceShape faceShape{};
    double faceSize = 0;
    TickLayout squareTickLayout{};
    bool squareRoundedCorners = false;
    double squareCornerRadius = 0;
};

// The face colour of a fresh install, and the one shown when the stored text does not read.
inline constexpr std::string_view defaultFaceColor = "0.95,0.88,0.71";
ColorComponents defaultFaceComponents();

// The derived colours, computed afresh from the texts each time.
ColorComponents faceComponents(const FaceAppearance& appearance);
FaceColor inkColor(const FaceAppearance& appearance);
FaceColor tickColor(const FaceAppearance& appearance);
FaceColor handColor(const FaceAppearance& appearance);
// The colour behind the face; none means transparent, so the window's own background shows.
std::optional<FaceColor> panelBackground(const FaceAppearance& appearance);

// Whether the seconds hand shows at this multiplier: only a multiplier strictly above the threshold
// hides it, and only while hiding at high speed is on.
bool secondsHandShown(const FaceAppearance& appearance, double multiplier);

// The face for a reading showing `seconds` at `multiplier`.
ClockFace clockFace(const FaceAppearance& appearance, double seconds, double multiplier);

// The numbers the appearance controls offer and a settings file carries, in whole percent and
// whole multipliers. Preferences may hold others (an earlier edition, a hand edit).
inline constexpr Range<double> faceSizeRange{25, 100};
inline constexpr Range<double> cornerRadiusRange{1, 45};
inline constexpr Range<std::int64_t> secondsHandThresholdRange{1, 1000};

// What the threshold field stores for an entered whole number.
std::int64_t clampedSecondsHandThreshold(std::int64_t entered);

} // namespace tarnwick
