/*
 * Checks the rules behind the appearance settings' controls: which of them show, what their
 * captions and accessibility values say, and which colour each colour well displays. Every
 * expectation is worked out from a FaceAppearance or a plain number, so no window is needed.
 * Stored values may be unreadable or absurd, and the results must still be presentable.
 */
#include "face/AppearanceControls.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarnwick {
namespace {

TEST(AppearanceControls, ShowOnlyTheControlsThatApply)
{
    // The first two flags follow the square shape and the third also needs rounded corners. The
    // fourth and fifth follow the seconds hand and the sixth also needs hiding to be on. A
    // dependent setting left on, such as rounded corners on a round face, shows nothing by itself.
    struct Case {
        FaceShape shape;
        bool rounded;
        bool seconds;
        bool hide;
        AppearanceVisibility expected;
    } cases[] = {
        {FaceShape::round, true, false, true, {false, false, false, false, false, false}},
        {FaceShape::square, false, true, false, {true, true, false, true, true, false}},
        {FaceShape::square, true, true, true, {true, true, true, true, true, true}},
        {FaceShape::round, false, true, true, {false, false, false, true, true, true}},
    };
    for (const Case& c : cases) {
        FaceAppearance a;
        a.faceShape = c.shape;
        a.squareRoundedCorners = c.rounded;
        a.showSecondsHand = c.seconds;
        a.hideSecondsAtHighSpeed = c.hide;
        EXPECT_EQ(appearanceVisibility(a), c.expected)
            << rawText(c.shape) << " rounded " << c.rounded << " seconds " << c.seconds << " hide " << c.hide;
    }
}

TEST(AppearanceControls, CaptionsTruncateThePercentage)
{
    EXPECT_EQ(faceSizeCaption(62.7), "Face size: 62%");
    EXPECT_EQ(faceSizeCaption(100), "Face size: 100%");
    EXPECT_EQ(cornerRadiusCaption(12.99), "Corner radius: 12%");
    EXPECT_EQ(faceSizeAccessibilityValue(80), "80 percent");
    EXPECT_EQ(cornerRadiusAccessibilityValue(45), "45 percent of face width");
    // Whatever a settings file stored, the caption is a number.
    EXPECT_EQ(faceSizeCaption(std::numeric_limits<double>::quiet_NaN()), "Face size: 0%");
    // Capped at 10^15, because converting a double beyond the integer's range is undefined in C++.
    EXPECT_EQ(truncatedPercent(1e300), 1000000000000000);
}

TEST(AppearanceControls, PanelWellStandsInGreyUntilPicked)
{
    FaceAppearance a;
    // With no panel colour stored, the second argument chooses the light or the dark grey.
    EXPECT_EQ(panelWellColor(a, false), (FaceColor{0.95, 0.95, 0.95, 1}));
    EXPECT_EQ(panelWellColor(a, true), (FaceColor{0.12, 0.12, 0.12, 1}));
    a.panelColor = "0.1,0.2,0.3";
    EXPECT_EQ(panelWellColor(a, true), (FaceColor{0.1, 0.2, 0.3, 1}));

    // Unreadable text shows the default face colour in the well.
    a.faceColor = "garbage";
    EXPECT_EQ(faceWellColor(a), (FaceColor{0.95, 0.88, 0.71, 1}));
    a.faceColor = "0.0,0.5,1.0";
    EXPECT_EQ(faceWellColor(a), (FaceColor{0, 0.5, 1, 1}));
}

} // namespace
} // namespace tarnwick
