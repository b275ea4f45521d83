// Where the output window goes and how it shares its screen between the face and the readout:
// plain rules on screens described by value, with the figures worked out by hand.
#include "app/OutputLayout.h"
#include "app/OutputScreens.h"

#include <gtest/gtest.h>

#include <cmath>

#include <optional>
#include <vector>

namespace tarnwick {
namespace {

const ScreenInfo dp{"DP-1", QRect(0, 0, 1920, 1080), true};
const ScreenInfo hdmi{"HDMI-1", QRect(1920, 0, 1280, 720), false};
// What Qt lists while no screen is connected: no name, no size.
const ScreenInfo placeholder{"", QRect(), true};

TEST(OutputScreens, TheChosenScreenWhileConnectedElseThePrimaryElseNone)
{
    const ScreenInfo dpSecondary{"DP-1", QRect(0, 0, 1920, 1080), false};
    const ScreenInfo hdmiPrimary{"HDMI-1", QRect(1920, 0, 1280, 720), true};
    const ScreenInfo namedButEmpty{"DP-3", QRect(0, 0, 0, 0), false};
    struct Case {
        const char* what;
        std::vector<ScreenInfo> screens;
        const char* chosen;
        std::optional<std::size_t> expected;
    } cases[] = {
        {"chosen and connected", {dp, hdmi}, "HDMI-1", 1},
        {"nothing chosen: the primary", {dp, hdmi}, "", 0},
        {"nothing chosen, primary listed second", {dpSecondary, hdmiPrimary}, "", 1},
        {"chosen screen unplugged: the primary", {dp}, "HDMI-1", 0},
        {"names match exactly", {dp, hdmi}, "hdmi-1", 0},
        {"only the placeholder left", {placeholder}, "HDMI-1", std::nullopt},
        {"no screens at all", {}, "", std::nullopt},
        {"a placeholder is never chosen, even by its empty name", {placeholder, hdmi}, "", 1},
        {"a named screen without a size is no screen", {namedButEmpty}, "DP-3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(screenForOutput(c.screens, QString::fromUtf8(c.chosen)), c.expected);
    }
}

TEST(OutputScreens, TheCommandLineNamesAScreenByNameOrByNumberFromOne)
{
    const std::vector<ScreenInfo> screens{placeholder, dp, hdmi};
    const ScreenInfo namedTwo{"2", QRect(0, 0, 800, 600), false};
    struct Case {
        std::vector<ScreenInfo> screens;
        const char* given;
        std::optional<std::size_t> expected;
    } cases[] = {
        {screens, "HDMI-1", 2},
        {screens, "1", 1}, // the placeholder is not counted
        {screens, "2", 2},
        {screens, "3", std::nullopt},
        {screens, "0", std::nullopt},
        {screens, "-1", std::nullopt},
        {screens, "+1", std::nullopt},
        {screens, " 1", std::nullopt},
        {screens, "1x", std::nullopt},
        {screens, "99999999999999999999999", std::nullopt},
        {screens, "", std::nullopt},
        {screens, "VGA-1", std::nullopt},
        {{dp, namedTwo}, "2", 1}, // a name wins over a number
        {{dp, namedTwo}, "1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(findScreen(c.screens, QString::fromUtf8(c.given)), c.expected);
    }
}

TEST(OutputScreens, LabelsAndTheListForAnError)
{
    EXPECT_EQ(screenLabel(hdmi), QStringLiteral("HDMI-1 (1280 × 720)"));
    EXPECT_EQ(screenList({dp, placeholder, hdmi}),
              QStringLiteral("  1  DP-1 (1920 × 1080)\n  2  HDMI-1 (1280 × 720)\n"));
    EXPECT_EQ(screenList({placeholder}), QString());
}

void expectRect(const QRectF& actual, double x, double y, double w, double h)
{
    EXPECT_NEAR(actual.x(), x, 0.01);
    EXPECT_NEAR(actual.y(), y, 0.01);
    EXPECT_NEAR(actual.width(), w, 0.01);
    EXPECT_NEAR(actual.height(), h, 0.01);
}

TEST(OutputLayout, TheFaceAsLargeAsTheScreenAllowsWithinTheMargin)
{
    // 1920 × 1080: a margin of 0.03 × 1080 = 32.4 leaves 1015.2 of height for the face.
    const output::Layout full = output::layout({1920, 1080}, false, 1.2, 4.8);
    expectRect(full.face, 452.4, 32.4, 1015.2, 1015.2);
    EXPECT_TRUE(full.readout.isEmpty());

    // Portrait 720 × 1280: the width decides, 720 − 2 × 21.6 = 676.8.
    expectRect(output::layout({720, 1280}, false, 1.2, 4.8).face, 21.6, 301.6, 676.8, 676.8);
}

TEST(OutputLayout, WithTheReadoutTheFaceAndTheTextAreCentredTogether)
{
    // Face, gap and text: side × (1 + 0.04 + 0.16 × 1.2) = 1.232 × side = 1015.2, so the side is
    // 824.026; the text is 0.16 × 824.026 = 131.844 em, 632.853 wide and 158.213 high.
    const output::Layout l = output::layout({1920, 1080}, true, 1.2, 4.8);
    expectRect(l.face, 547.987, 32.4, 824.026, 824.026);
    EXPECT_NEAR(l.readoutSize, 131.844, 0.01);
    expectRect(l.readout, 643.573, 889.387, 632.853, 158.213);
    EXPECT_NEAR(l.readout.bottom(), 1080 - 32.4, 0.01); // the group fills the room exactly

    // A text far wider than usual: its width decides, 1855.2 / (0.16 × 16) = 724.6875.
    const output::Layout wide = output::layout({1920, 1080}, true, 1.2, 16);
    EXPECT_NEAR(wide.face.width(), 724.6875, 0.01);
    EXPECT_NEAR(wide.readout.width(), 1855.2, 0.01);
}

TEST(OutputLayout, NothingToLayOutOnAnEmptySurface)
{
    for (const QSizeF size : {QSizeF(0, 0), QSizeF(-5, 100), QSizeF(100, -5)}) {
        const output::Layout l = output::layout(size, true, 1.2, 4.8);
        EXPECT_TRUE(l.face.isEmpty());
        EXPECT_GE(l.face.width(), 0);
        EXPECT_FALSE(std::isnan(l.face.x()));
    }
}

} // namespace
} // namespace tarnwick
