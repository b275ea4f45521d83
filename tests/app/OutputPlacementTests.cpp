// Where the output window goes: plain rules on screens described by value.
#include "app/OutputScreens.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tarnwick {
namespace {

const ScreenInfo dp{"DP-1", QRect(0, 0, 1920, 1080), true};
const ScreenInfo hdmi{"HDMI-1", QRect(1920, 0, 1280, 720), false};
// What Qt lists while no screen is connected: no name, no size.
const ScreenInfo placeholder{"", QRect(), true};

// The fallback goes beyond the primary flag: with {placeholder, hdmi} and nothing chosen, the
// placeholder is flagged primary and its empty name equals the choice, yet the answer is index 1,
// a screen not flagged primary.
TEST(OutputScreens, TheChosenScreenWhileConnectedElseThePrimaryElseNone)
{
    // The same two screens with the primary flag swapped, so the primary sits at index 1 and
    // taking the first entry would fail.
    const ScreenInfo dpSecondary{"DP-1", QRect(0, 0, 1920, 1080), false};
    const ScreenInfo hdmiPrimary{"HDMI-1", QRect(1920, 0, 1280, 720), true};
    const ScreenInfo namedButEmpty{"DP-3", QRect(0, 0, 0, 0), false};
    struct Case {
        const char* what;
        std::vector<ScreenInfo> screens;
        const char* chosen;
        // A position in this row's own list; nullopt means no screen can carry the output.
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

// Unlike screenForOutput, findScreen has no fallback: an empty or unknown name gives nullopt
// instead of the primary screen.
TEST(OutputScreens, TheCommandLineNamesAScreenByNameOrByNumberFromOne)
{
    // The placeholder comes first so that numbers and plain indexes part ways: "0" must give
    // nullopt although index 0 exists, and "3" is refused although the list has three entries.
    const std::vector<ScreenInfo> screens{placeholder, dp, hdmi};
    const ScreenInfo namedTwo{"2", QRect(0, 0, 800, 600), false};
    struct Case {
        std::vector<ScreenInfo> screens;
        const char* given;
        // Counted from zero in the whole list, while a given number counts from one: in {dp,
        // namedTwo}, "1" gives 0.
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
    // The numbers are those findScreen accepts: HDMI-1 is third in the list but printed as 2,
    // because the placeholder takes no number.
    EXPECT_EQ(screenList({dp, placeholder, hdmi}),
              QStringLiteral("  1  DP-1 (1920 × 1080)\n  2  HDMI-1 (1280 × 720)\n"));
    EXPECT_EQ(screenList({placeholder}), QString());
}

} // namespace
} // namespace tarnwick
