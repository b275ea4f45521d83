#pragma once
// The rules behind the appearance controls: which controls show for the current settings, the
// texts of the slider captions and accessibility values, the slider ranges, and the colour each
// colour well shows. The widgets only lay these out.
#include "face/FaceAppearance.h"

#include <string>

namespace tarnwick {

// Controls that come and go; the others always show. Hidden controls keep their stored values.
struct AppearanceVisibility {
    bool tickLayout = false;        // square faces
    bool roundedCorners = false;    // square faces
    bool cornerRadius = false;      // square faces with rounded corners (slider and caption)
    bool secondsHandMotion = false; // while the seconds hand shows
    bool hideAtHighSpeed = false;   // while the seconds hand shows
    bool threshold = false;         // while the seconds hand shows and hides at high speed

    friend bool operator==(const AppearanceVisibility&, const AppearanceVisibility&) = default;
};

AppearanceVisibility appearanceVisibility(const FaceAppearance& appearance);

// A percentage as the captions show it: truncated to a whole number (62.7 shows 62).
long long truncatedPercent(double value);

std::string faceSizeCaption(double faceSize);                    // "Face size: 80%"
std::string cornerRadiusCaption(double cornerRadius);            // "Corner radius: 12%"
std::string faceSizeAccessibilityValue(double faceSize);         // "80 percent"
std::string cornerRadiusAccessibilityValue(double cornerRadius); // "12 percent of face width"

// What the colour wells show. The panel well stands in a neutral grey for the window background
// while no panel colour is stored (panelBackground stays transparent until a pick).
FaceColor faceWellColor(const FaceAppearance& appearance);
FaceColor panelWellColor(const FaceAppearance& appearance, bool darkAppearance);

} // namespace tarnwick
