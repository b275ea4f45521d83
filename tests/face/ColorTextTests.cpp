/*
 * Checks how colours and numbers are written as text, read back, and turned into the face that is
 * drawn. The text tests cover decimals, comma-separated triples and hex colours, where unreadable
 * input gives an empty optional. The ink tests cover the choice of black or white by the face's
 * luminance. The rules tests then change one FaceAppearance at a time and look at what clockFace
 * and the colour functions derive from it, so they rest on the same text reading and ink choice.
 */
#include "face/ColorText.h"
#include "face/DecimalText.h"
#include "face/FaceAppearance.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarnwick {
namespace {

// Colours read from text have three components; a FaceColor has a fourth, which is 1 in each
// colour expected here.
constexpr FaceColor black{0, 0, 0, 1};
constexpr FaceColor white{1, 1, 1, 1};

// Whole numbers keep a ".0". The float 0.95f must be shortened as a float: widened to double
// first, it would come out as 0.949999988079071.
TEST(DecimalText, ShortestRoundTripWithAFraction)
{
    EXPECT_EQ(shortestDecimal(1.0), "1.0");
    EXPECT_EQ(shortestDecimal(2.5), "2.5");
    EXPECT_EQ(shortestDecimal(0.0), "0.0");
    EXPECT_EQ(shortestDecimal(0.95f), "0.95");
    EXPECT_EQ(shortestDecimal(0.5019607843137255), "0.5019607843137255");
}

// The text is split at commas, pieces that are not entirely a number are dropped, and exactly
// three numbers from 0 to 1 must remain. So "0.1,x,0.2,0.3" is read as three, "0.5,0.5,0.5x"
// leaves two and is refused, and "0.5,0.5,1.5" is refused whole rather than clamped.
TEST(ColorText, ReadsExactlyThreeComponentsInRange)
{
    using C = ColorComponents;
    struct Case {
        const char* text;
        std::optional<C> expected;
    } cases[] = {
        {"0.2,0.4,0.6", C{0.2, 0.4, 0.6}},
        {"0.5,0.5,0.5", C{0.5, 0.5, 0.5}},
        {"1,,0,0", C{1, 0, 0}},              // empty pieces are dropped
        {"0.1,x,0.2,0.3", C{0.1, 0.2, 0.3}}, // so are words
        {"1.0,0.0,1e-1", C{1, 0, 0.1}},
        {"0.2, 0.4, 0.6", std::nullopt}, // spaces: two pieces fail, one number is left
        {" 0.2,0.4,0.6", std::nullopt},
        {"0.5,0.5", std::nullopt},
        {"0.1,0.2,0.3,0.4", std::nullopt},
        {"0.5,0.5,1.5", std::nullopt},
        {"-0.1,0.5,0.5", std::nullopt},
        {"nan,0.5,0.5", std::nullopt},
        {"inf,0.5,0.5", std::nullopt},
        {"0.5,0.5,0.5x", std::nullopt},
        {"", std::nullopt},
    };
    // The quotes in the message make leading spaces and the empty text visible when a case fails.
    for (const Case& c : cases)
        EXPECT_EQ(colorComponents(c.text), c.expected) << '"' << c.text << '"';
}

// Writing clamps where reading refuses: -0.2 becomes 0.0, 1.7 becomes 1.0, NaN becomes 0.0, and
// negative zero loses its sign. The digits are the shortest for a float, so 1/3 is written
// 0.33333334.
TEST(ColorText, WritesClampedShortestFloats)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        ColorComponents components;
        const char* expected;
    } cases[] = {
        {{1, 1, 1}, "1.0,1.0,1.0"},
        {{0.95, 0.88, 0.71}, "0.95,0.88,0.71"},
        {{-0.2, 1.7, 0.5}, "0.0,1.0,0.5"}, // wide-gamut picks are clipped
        {{-0.0, nan, 0.25}, "0.0,0.0,0.25"},
        {{1.0 / 3, 128.0 / 255, 1e-7}, "0.33333334,0.5019608,1e-07"}, // at the picker's precision
        {{0.1, 0.2, 0.3}, "0.1,0.2,0.3"},
    };
    for (const Case& c : cases) {
        // Reading back has to succeed, exponent form such as 1e-07 included, but need not give the
        // same doubles, since writing rounds to float.
        const std::string text = colorText(c.components);
        EXPECT_EQ(text, c.expected);
        // Whatever is written must read back.
        EXPECT_TRUE(colorComponents(text)) << text;
    }
}

TEST(ColorText, HexColoursReadExactlySixDigits)
{
    // Each pair of digits is divided by 255, in either letter case: 80 is 128/255, 66 is 102/255 =
    // 0.4 and 33 is 51/255 = 0.2.
    EXPECT_EQ(hexComponents("#00ff80"), (ColorComponents{0, 1, 128.0 / 255}));
    EXPECT_EQ(hexComponents("#FF6633"), (ColorComponents{1, 0.4, 0.2}));
    // "#+0ff80" has the right length; it is listed because number parsers may accept a sign, which
    // is not a hex digit.
    for (const char* bad : {"", "#", "00ff80", "#00ff8", "#00ff800", "#00fg80", "#+0ff80", " #00ff80"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(hexComponents(bad), std::nullopt);
    }
}

TEST(ColorText, InkContrastsWithTheFace)
{
    struct Case {
        ColorComponents face;
        FaceColor expected;
    } cases[] = {
        {{0.95, 0.88, 0.71}, black}, {{0, 0, 0}, white},
        {{0.46, 0.46, 0.46}, white}, // luminance just below 0.179
        {{0.47, 0.47, 0.47}, black}, // just above
        {{0, 0, 1}, white},          {{1, 0, 0}, black},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ink(c.face), c.expected) << c.face[0] << "," << c.face[1] << "," << c.face[2];
    EXPECT_NEAR(relativeLuminance({0.95, 0.88, 0.71}), 0.758, 0.001);
}

// A starting point for the rules tests. The tick, hand and panel colours, hiding at high speed and
// rounded corners are left at their defaults, which some tests rely on.
FaceAppearance appearance()
{
    FaceAppearance a;
    a.faceColor = "0.95,0.88,0.71";
    a.showSecondsHand = true;
    a.secondsHandThreshold = 30;
    a.faceSize = 100;
    a.squareCornerRadius = 12;
    return a;
}

// While no tick or hand colour is stored, both are worked out from the current face on every call;
// a stored one wins from then on, whatever the face becomes.
TEST(FaceAppearanceRules, DerivedColoursFollowTheFaceUntilPicked)
{
    FaceAppearance a = appearance();
    a.faceColor = "1.0,1.0,1.0";
    EXPECT_EQ(tickColor(a), black);
    EXPECT_EQ(handColor(a), black);
    a.faceColor = "0.0,0.0,0.0";
    EXPECT_EQ(tickColor(a), white);
    EXPECT_EQ(handColor(a), white);

    a.tickColor = "0.0,0.0,0.0"; // picked, even though it equals the ink of a white face
    a.handColor = "0.2,0.4,0.6";
    a.faceColor = "1.0,1.0,1.0";
    EXPECT_EQ(tickColor(a), black);
    a.faceColor = "0.0,0.0,0.0";
    EXPECT_EQ(tickColor(a), black);
    EXPECT_EQ(handColor(a), (FaceColor{0.2, 0.4, 0.6, 1}));

    // An unreadable face colour falls back to the default, and so does its ink.
    a.faceColor = "0.95, 0.88, 0.71";
    // With spaces after the commas only the first piece, 0.95, is readable, so the text gives no
    // colour.
    const ClockFace face = clockFace(a, 0, 1);
    EXPECT_EQ(face.faceColor, (FaceColor{0.95, 0.88, 0.71, 1}));
    EXPECT_EQ(face.ink, black);
}

// An incomplete panel colour counts as not set, unlike an unreadable face colour, which is
// replaced by a default.
TEST(FaceAppearanceRules, PanelBackgroundIsTransparentUntilSet)
{
    FaceAppearance a = appearance();
    EXPECT_EQ(panelBackground(a), std::nullopt);
    a.panelColor = "0.1,0.2";
    EXPECT_EQ(panelBackground(a), std::nullopt);
    a.panelColor = "0.1,0.2,0.3";
    EXPECT_EQ(panelBackground(a), (FaceColor{0.1, 0.2, 0.3, 1}));
}

// The hand is hidden if it is switched off, or if hiding is on and the multiplier is strictly
// above the threshold. At threshold 10, a speed of 10 still shows it and 10.5 does not, so the
// fraction must not be cut off before comparing.
TEST(FaceAppearanceRules, SecondsHandHidesOnlyAboveTheThreshold)
{
    struct Case {
        bool show;
        bool hide;
        std::int64_t threshold;
        double multiplier;
        bool shown;
    } cases[] = {
        {true, true, 10, 10, true},     {true, true, 10, 10.5, false}, {true, true, 10, 0.01, true},
        {true, false, 10, 1000, true},  {false, false, 10, 1, false},  {false, true, 10, 1, false},
        {true, true, 5000, 1000, true}, // a stored value outside the field's range is used as stored
    };
    for (const Case& c : cases) {
        FaceAppearance a = appearance();
        a.showSecondsHand = c.show;
        a.hideSecondsAtHighSpeed = c.hide;
        a.secondsHandThreshold = c.threshold;
        EXPECT_EQ(clockFace(a, 0, c.multiplier).showSecondsHand, c.shown)
            << c.show << c.hide << " " << c.threshold << " at " << c.multiplier;
    }
}

TEST(FaceAppearanceRules, AssemblesTheStoredSettings)
{
    FaceAppearance a = appearance();
    a.hands = HandStyle::needle;
    a.ticks = TickStyle::dots;
    a.numerals = NumeralStyle::roman;
    a.secondsHandMotion = SecondsHandMotion::mechanicalTick;
    a.faceShape = FaceShape::square;
    a.faceSize = 62.7;
    a.squareTickLayout = TickLayout::squareEdge;
    a.squareCornerRadius = 20;
    // The face is a snapshot: later changes to `a` do not reach it, so the rounded corners below
    // need a second call.
    ClockFace face = clockFace(a, 4321.5, 2);
    EXPECT_EQ(face.seconds, 4321.5);
    EXPECT_EQ(face.hands, HandStyle::needle);
    EXPECT_EQ(face.ticks, TickStyle::dots);
    EXPECT_EQ(face.numerals, NumeralStyle::roman);
    EXPECT_EQ(face.secondsHandMotion, SecondsHandMotion::mechanicalTick);
    EXPECT_EQ(face.shape, FaceShape::square);
    EXPECT_EQ(face.faceSize, 62.7);
    EXPECT_EQ(face.tickLayout, TickLayout::squareEdge);
    EXPECT_EQ(face.squareCornerRadius, 0); // rounded corners are off: the stored radius waits
    a.squareRoundedCorners = true;
    EXPECT_EQ(clockFace(a, 0, 1).squareCornerRadius, 20);
}

// An entered threshold is brought into 1 to 1000, so 0 and -7 become 1 and 5000 becomes 1000. This
// applies to entry only; clockFace uses the stored number as it is.
TEST(FaceAppearanceRules, ThresholdEntryIsClamped)
{
    const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 1},   {-7, 1},      {1, 1},
                                                           {30, 30}, {1000, 1000}, {5000, 1000}};
    for (const auto& [entered, stored] : cases)
        EXPECT_EQ(clampedSecondsHandThreshold(entered), stored) << entered;
}

} // namespace
} // namespace tarnwick
