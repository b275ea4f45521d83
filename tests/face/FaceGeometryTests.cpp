/*
 * Checks the geometry computed for a clock face as plain numbers, before anything is painted. A
 * test fills in a ClockFace, hands it to layoutFace with a surface size, and inspects the points,
 * widths and colours of the returned FaceDrawing. The expected radii of marks, numerals and hands
 * are fixed shares of the face radius, multiplied by the distance that reach gives when a square
 * face uses the edge layout. Many tests use a 200 x 200 surface, so the centre is (100, 100), the
 * radius is 100, and lengths read as percentages. Y grows downwards throughout.
 */
#include "face/FaceGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace tarnwick {
namespace {

// A square's corner lies this many half-sides from its centre, so sharp corners put the diagonal
// reach at R * sqrt2.
constexpr double sqrt2 = std::numbers::sqrt2;

double distance(FacePoint a, FacePoint b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The direction of `p` seen from `centre`, as a fraction of a turn clockwise from twelve.
double fractionOf(FacePoint centre, FacePoint p)
{
    // Passing x before the negated y makes zero point up and the angle grow clockwise. A point
    // straight right gives atan2(1, 0), a quarter turn, hence 0.25.
    const double f = std::atan2(p.x - centre.x, centre.y - p.y) / (2 * std::numbers::pi);
    // atan2 is negative on the left half of the dial; adding one turn maps nine o'clock from -0.25
    // to 0.75.
    return f < 0 ? f + 1 : f;
}

// `cornerPercent` is a share of the face's side, not a length: 45 on a side of 200 gives a radius
// of 90. All other settings keep their ClockFace defaults.
ClockFace squareFace(TickLayout layout, double cornerPercent = 0)
{
    ClockFace face;
    face.shape = FaceShape::square;
    face.tickLayout = layout;
    face.squareCornerRadius = cornerPercent;
    return face;
}

TEST(FaceReach, FollowsTheSquareEdgeAndItsCornerArcs)
{
    const double R = 100;
    struct Case {
        TickLayout layout;
        // A fraction of a turn clockwise from twelve, so 1/8 is the upper-right diagonal and 1/12
        // is one o'clock.
        double at;
        // A length in the same unit as R, unlike the percentage held in
        // ClockFace::squareCornerRadius.
        double corner;
        double expected;
    } cases[] = {
        {TickLayout::circular, 1.0 / 8, 0, R},
        {TickLayout::circular, 0.3, 40, R},
        {TickLayout::squareEdge, 0, 0, R},
        {TickLayout::squareEdge, 1.0 / 4, 0, R},
        {TickLayout::squareEdge, 1.0 / 8, 0, R * sqrt2},
        {TickLayout::squareEdge, 5.0 / 8, 0, R * sqrt2},
        {TickLayout::squareEdge, 1.0 / 12, 0, R / std::cos(std::numbers::pi / 6)},
        // c = 0.9 R: the flat side ends 0.1 R from the axis, so 45 degrees meets the arc.
        {TickLayout::squareEdge, 0, 0.9 * R, R},
        {TickLayout::squareEdge, 1.0 / 8, 0.9 * R, (0.9 + 0.1 * sqrt2) * R},
        {TickLayout::squareEdge, 7.0 / 8, 0.9 * R, (0.9 + 0.1 * sqrt2) * R},
        // A small corner does not touch a direction whose ray ends on the flat side.
        {TickLayout::squareEdge, 1.0 / 12, 0.2 * R, R / std::cos(std::numbers::pi / 6)},
        // Fully rounded: a circle in every direction.
        {TickLayout::squareEdge, 1.0 / 8, R, R},
        {TickLayout::squareEdge, 1.0 / 12, R, R},
    };
    // For the 0.9 R corner at 1/8, the arc's centre is 10 right and 10 up from the middle, so the
    // reach is 14.14 + 90 = 104.14.
    for (const Case& c : cases)
        EXPECT_NEAR(reach(c.layout, c.at, R, c.corner), c.expected, 1e-9) << c.at << " corner " << c.corner;
}

TEST(FaceLayout, SizesAndCentresTheFaceOnTheSmallerSide)
{
    ClockFace face;
    FaceDrawing d = layoutFace(face, 400, 300);
    EXPECT_DOUBLE_EQ(d.outline.side, 300);
    EXPECT_DOUBLE_EQ(d.radius, 150);
    EXPECT_EQ(d.centre, (FacePoint{200, 150}));
    // The stroke scales with the face: 0.01 of the radius of 150.
    EXPECT_DOUBLE_EQ(d.outline.strokeWidth, 1.5);
    EXPECT_EQ(d.outline.stroke, face.ink.withOpacity(0.18));

    // The size is a percentage of the smaller side, so 50 turns 300 into a side of 150 and a
    // radius of 75.
    face.faceSize = 50;
    d = layoutFace(face, 400, 300);
    EXPECT_DOUBLE_EQ(d.outline.side, 150);
    EXPECT_DOUBLE_EQ(d.hub.radius, 0.033 * 75);
}

TEST(FaceLayout, SquareCornersAreArcsOnlyWithTheEdgeLayout)
{
    // Edge marks are placed by circular corner arcs, so the outline must use the same arcs or
    // marks and edge would drift apart in the corners.
    FaceDrawing d = layoutFace(squareFace(TickLayout::squareEdge, 45), 200, 200);
    EXPECT_EQ(d.outline.corners, CornerStyle::circular);
    EXPECT_DOUBLE_EQ(d.outline.cornerRadius, 90);
    EXPECT_EQ(d.layout, TickLayout::squareEdge);

    d = layoutFace(squareFace(TickLayout::circular, 45), 200, 200);
    EXPECT_EQ(d.outline.corners, CornerStyle::continuous);
    EXPECT_EQ(d.layout, TickLayout::circular);

    // A radius beyond half the side cannot be drawn; it is held at a full rounding.
    d = layoutFace(squareFace(TickLayout::squareEdge, 80), 200, 200);
    // 80 % of 200 would be 160; half the side is the limit, which already makes the outline a
    // circle.
    EXPECT_DOUBLE_EQ(d.outline.cornerRadius, 100);
}

TEST(FaceLayout, RoundFaceIgnoresTheSquareEdgeLayout)
{
    ClockFace face = squareFace(TickLayout::squareEdge);
    face.shape = FaceShape::round;
    // 5850 s puts the hour hand at 0.135 of a turn and the minute hand at 0.625.
    face.seconds = 1.5 * 3600 + 7.5 * 60; // hands near the diagonals, where a square would reach further
    const FaceDrawing d = layoutFace(face, 200, 200);
    // The drawing reports the layout actually applied, which here differs from the one requested
    // in the face.
    EXPECT_EQ(d.layout, TickLayout::circular);
    for (const FaceLine& tick : d.tickLines)
        EXPECT_NEAR(distance(d.centre, tick.to), 0.94 * 100, 1e-9);
    for (const FaceText& numeral : d.numerals)
        EXPECT_NEAR(distance(d.centre, numeral.centre), 0.71 * 100, 1e-9);
    // Point 0 of a hand's polygon is its tip; the tests of direction and length rely on that
    // order.
    EXPECT_NEAR(distance(d.centre, d.minuteHand.polygon->at(0)), 0.68 * 100, 1e-9);
}

TEST(FaceLayout, SquareEdgeMarksNumeralsAndHandsFollowTheOutline)
{
    ClockFace face = squareFace(TickLayout::squareEdge);
    // At 37.5 minutes the hand has made 5/8 of a turn and lies on the lower-left diagonal, where
    // the reach is R * sqrt2.
    face.seconds = 1.5 * 3600 + 7.5 * 60; // minute hand at 45 degrees
    const FaceDrawing d = layoutFace(face, 200, 200);
    const double R = 100;
    // The mark index equals the minute. A wrong count must end the test here, since indexing a
    // shorter list would be undefined.
    ASSERT_EQ(d.tickLines.size(), 60u);
    // Mark 5 (one o'clock, 30 degrees) ends on the top side's line scaled by 0.94.
    EXPECT_NEAR(d.tickLines[5].to.y, 100 - 0.94 * R, 1e-9);
    // The inner end is scaled by the same reach as the outer one: 85 / cos 30° is about 98.15, so
    // the whole mark stretches with the edge.
    EXPECT_NEAR(distance(d.centre, d.tickLines[5].from), 0.85 * R / std::cos(std::numbers::pi / 6), 1e-9);
    // Mark 15 points right and reaches the right side.
    EXPECT_NEAR(d.tickLines[15].to.x, 100 + 0.94 * R, 1e-9);
    // The numeral 2 (60 degrees) sits at 0.71 of the right side's reach.
    EXPECT_NEAR(d.numerals[1].centre.x, 100 + 0.71 * R, 1e-9);
    // The minute hand lengthens towards the corner.
    EXPECT_NEAR(distance(d.centre, d.minuteHand.polygon->at(0)), 0.68 * R * sqrt2, 1e-9);
}

TEST(FaceLayout, HandsPointAtTheirTimes)
{
    struct Case {
        double seconds;
        double hour;
        double minute;
        double second;
    } cases[] = {
        {0, 0, 0, 0},
        {10800, 0.25, 0, 0}, // 03:00
        {43200, 0, 0, 0},    // noon draws as midnight
        {86399, 86399.0 / 43200 - 1, 86399.0 / 3600 - 23, 59.0 / 60},
        {16215, 16215.0 / 43200, 16215.0 / 3600 - 4, 0.25},
    };
    for (const Case& c : cases) {
        ClockFace face;
        face.seconds = c.seconds;
        const FaceDrawing d = layoutFace(face, 200, 200);
        // Compares positions on a circle, where 0 and 1 are the same direction. An actual
        // 0.9999999 against an expected 0 differs by 0.9999999 directly but by only 0.0000001 the
        // short way round.
        const auto near = [](double actual, double expected) {
            double diff = std::abs(actual - expected);
            return std::min(diff, 1 - diff) < 1e-6;
        };
        EXPECT_TRUE(near(fractionOf(d.centre, d.hourHand.polygon->at(0)), c.hour)) << c.seconds;
        EXPECT_TRUE(near(fractionOf(d.centre, d.minuteHand.polygon->at(0)), c.minute)) << c.seconds;
        EXPECT_TRUE(near(fractionOf(d.centre, d.secondsHand->to), c.second)) << c.seconds;
    }
    ClockFace midnight, noon;
    noon.seconds = 43200;
    const FaceDrawing a = layoutFace(midnight, 200, 200);
    const FaceDrawing b = layoutFace(noon, 200, 200);
    // Exact comparison, with no tolerance: twelve hours must drop out completely before the points
    // are computed.
    EXPECT_EQ(*a.hourHand.polygon, *b.hourHand.polygon);
    EXPECT_EQ(*a.minuteHand.polygon, *b.minuteHand.polygon);
}

TEST(FaceLayout, HandShapesPerStyle)
{
    // Hands at twelve on a 200 x 200 surface: centre (100, 100), R = 100, n = (1, 0).
    ClockFace face;
    face.hands = HandStyle::classic;
    FaceDrawing d = layoutFace(face, 200, 200);
    // L is the minute hand's length, 68, and h half its greatest width, 3.1.
    const double L = 0.68 * 100, h = 0.062 * 100 / 2;
    // The points run clockwise from the tip: right shoulder, right tail, left tail, left shoulder.
    // The tip is at y = 32, the shoulders at 46.96, and the tail ends 12 beyond the centre.
    const std::array<FacePoint, 5> classicMinute{{{100, 100 - L},
                                                  {100 + h, 100 - 0.78 * L},
                                                  {100 + 0.55 * h, 100 + 12},
                                                  {100 - 0.55 * h, 100 + 12},
                                                  {100 - h, 100 - 0.78 * L}}};
    ASSERT_TRUE(d.minuteHand.polygon);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(d.minuteHand.polygon->at(i).x, classicMinute[i].x, 1e-9) << i;
        EXPECT_NEAR(d.minuteHand.polygon->at(i).y, classicMinute[i].y, 1e-9) << i;
    }
    EXPECT_DOUBLE_EQ(d.secondsHand->width, 1.5);

    face.hands = HandStyle::needle;
    d = layoutFace(face, 200, 200);
    EXPECT_NEAR(d.hourHand.polygon->at(1).y, 100 - 6, 1e-9); // widest point 0.06 R out
    EXPECT_NEAR(d.hourHand.polygon->at(1).x, 100 + 4.5, 1e-9);

    face.hands = HandStyle::baton;
    d = layoutFace(face, 200, 200);
    // A hand is either a polygon or a stroked line. The baton style fills only `line`, so code
    // that reads the polygon must check for it first.
    EXPECT_FALSE(d.hourHand.polygon);
    ASSERT_TRUE(d.hourHand.line);
    // The line starts 0.09 R behind the centre and ends 0.49 R ahead of it.
    EXPECT_NEAR(d.hourHand.line->from.y, 109, 1e-9);
    EXPECT_NEAR(d.hourHand.line->to.y, 100 - 49, 1e-9);
    EXPECT_DOUBLE_EQ(d.hourHand.line->width, 9);
    EXPECT_EQ(d.hourHand.line->cap, LineCap::round);
    EXPECT_DOUBLE_EQ(d.secondsHand->width, 2.6);
    EXPECT_NEAR(d.secondsHand->from.y, 116, 1e-9);
    EXPECT_DOUBLE_EQ(d.secondsHand->color.opacity, 0.8);
}

TEST(FaceLayout, SecondsHandMotionAndVisibility)
{
    ClockFace face;
    // Just before the full minute, ticking and smooth motion differ visibly: ticking drops the
    // fraction and shows 59, smooth shows 59.9.
    face.seconds = 59.9;
    face.secondsHandMotion = SecondsHandMotion::mechanicalTick;
    FaceDrawing d = layoutFace(face, 200, 200);
    EXPECT_NEAR(fractionOf(d.centre, d.secondsHand->to), 59.0 / 60, 1e-9);
    // The hour and minute hands stay continuous.
    EXPECT_NEAR(fractionOf(d.centre, d.minuteHand.polygon->at(0)), 59.9 / 3600, 1e-9);

    face.secondsHandMotion = SecondsHandMotion::smooth;
    d = layoutFace(face, 200, 200);
    EXPECT_NEAR(fractionOf(d.centre, d.secondsHand->to), 59.9 / 60, 1e-9);

    face.showSecondsHand = false;
    EXPECT_FALSE(layoutFace(face, 200, 200).secondsHand);
}

TEST(FaceLayout, MarksPerTickStyle)
{
    struct Case {
        TickStyle style;
        std::size_t lines;
        std::size_t dots;
        // How many of the lines or dots are the heavier hour marks.
        std::size_t major;
    } cases[] = {
        {TickStyle::all, 60, 0, 12},
        {TickStyle::hours, 12, 0, 12},
        {TickStyle::dots, 0, 60, 12},
        {TickStyle::none, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ClockFace face;
        face.ticks = c.style;
        face.tickColor = {0.2, 0.3, 0.4, 1};
        const FaceDrawing d = layoutFace(face, 200, 200);
        EXPECT_EQ(d.tickLines.size(), c.lines) << rawText(c.style);
        EXPECT_EQ(d.tickDots.size(), c.dots) << rawText(c.style);
        std::size_t major = 0;
        for (const FaceLine& line : d.tickLines) {
            // Major marks are 1.5 wide and minor ones 0.6 at this radius, so 1 separates them;
            // another surface size would need another limit.
            const bool isMajor = line.width > 1;
            major += isMajor;
            EXPECT_EQ(line.color, face.tickColor.withOpacity(isMajor ? 1.0 : 0.6));
            // Major lines start further in, at 85 instead of 90, which makes them longer.
            EXPECT_NEAR(distance(d.centre, line.from), isMajor ? 85 : 90, 1e-9);
            EXPECT_EQ(line.cap, LineCap::round);
            EXPECT_DOUBLE_EQ(line.width, isMajor ? 1.5 : 0.6);
        }
        for (const FaceDot& dot : d.tickDots) {
            const bool isMajor = dot.radius > 1;
            major += isMajor;
            EXPECT_EQ(dot.color, face.tickColor.withOpacity(isMajor ? 1.0 : 0.65));
            EXPECT_NEAR(distance(d.centre, dot.centre), 90, 1e-9);
        }
        EXPECT_EQ(major, c.major) << rawText(c.style);
    }
}

TEST(FaceLayout, NumeralsPerStyle)
{
    struct Case {
        NumeralStyle style;
        // Texts in drawing order, each followed by a space because the loop below appends one
        // after every numeral.
        std::string texts;
    } cases[] = {
        {NumeralStyle::arabic, "1 2 3 4 5 6 7 8 9 10 11 12 "},
        {NumeralStyle::roman, "I II III IV V VI VII VIII IX X XI XII "},
        {NumeralStyle::cardinal, "3 6 9 12 "},
        {NumeralStyle::none, ""},
    };
    for (const Case& c : cases) {
        ClockFace face;
        face.numerals = c.style;
        const FaceDrawing d = layoutFace(face, 200, 200);
        std::string texts;
        for (const FaceText& numeral : d.numerals) {
            texts += std::string(numeral.text) + " ";
            EXPECT_DOUBLE_EQ(numeral.pixelSize, 14.5);
        }
        EXPECT_EQ(texts, c.texts);
    }
    ClockFace face;
    face.numerals = NumeralStyle::cardinal;
    const FaceDrawing d = layoutFace(face, 200, 200);
    // Cardinal numerals are packed without gaps, so index 0 is "3" and index 3 is "12", not the
    // hour minus one.
    ASSERT_EQ(d.numerals.size(), 4u);
    EXPECT_NEAR(d.numerals[0].centre.x, 171, 1e-9); // "3" at three o'clock
    EXPECT_NEAR(d.numerals[0].centre.y, 100, 1e-9);
    EXPECT_NEAR(d.numerals[3].centre.y, 29, 1e-9); // "12" at twelve
}

// Every numeral's box (monospaced: 0.6 em a character, capitals 0.73 em) stays clear of its hour
// tick on every shape; "III" used to touch the tick at three o'clock.
TEST(FaceLayout, NumeralsStayClearOfTheirHourTicks)
{
    struct Shape {
        FaceShape shape;
        TickLayout layout;
    };
    for (const Shape shape :
         {Shape{FaceShape::round, TickLayout::circular}, Shape{FaceShape::square, TickLayout::circular},
          Shape{FaceShape::square, TickLayout::squareEdge}}) {
        for (const NumeralStyle style : {NumeralStyle::arabic, NumeralStyle::roman}) {
            ClockFace face;
            face.shape = shape.shape;
            face.tickLayout = shape.layout;
            face.numerals = style;
            // With hour marks alone, the mark index is the hour; with all sixty it would be five
            // times the hour.
            face.ticks = TickStyle::hours;
            const FaceDrawing d = layoutFace(face, 200, 200);
            ASSERT_EQ(d.numerals.size(), 12u);
            ASSERT_EQ(d.tickLines.size(), 12u);
            for (std::size_t i = 0; i < 12; ++i) {
                const FaceText& n = d.numerals[i];
                // Numerals begin at 1 but marks begin at twelve. The remainder takes the last
                // numeral, i = 11, back to mark 0.
                const FacePoint tick = d.tickLines[(i + 1) % 12].from; // the tick of hour i + 1
                // For "III" at 14.5 pixels this is 0.3 * 14.5 * 3 = 13.05. Counting bytes works
                // because the figures are plain ASCII.
                const double halfWidth = 0.3 * n.pixelSize * double(n.text.size());
                const double halfHeight = 0.365 * n.pixelSize;
                // The gap between the tick's inner end and the numeral's box.
                const double dx = std::max(0.0, std::abs(tick.x - n.centre.x) - halfWidth);
                // An offset inside the box counts as zero, so a tick end within the box gives a
                // gap of 0 and fails the limit of 2 pixels.
                const double dy = std::max(0.0, std::abs(tick.y - n.centre.y) - halfHeight);
                EXPECT_GE(std::hypot(dx, dy), 2.0)
                    << rawText(shape.shape) << ", " << rawText(shape.layout) << ": " << n.text;
            }
        }
    }
}

TEST(FaceStyles, RawTextsReadBackExactly)
{
    EXPECT_EQ(rawText(TickStyle::hours), "Hours Only");
    EXPECT_EQ(rawText(SecondsHandMotion::mechanicalTick), "Mechanical tick");
    EXPECT_EQ(rawText(TickLayout::squareEdge), "Square edge");
    EXPECT_EQ(fromRawText<NumeralStyle>("Cardinal"), NumeralStyle::cardinal);
    // Enumerator names are not accepted as texts, and the next check shows that stray spaces are
    // not trimmed. Unknown text gives an empty optional, not a default style.
    EXPECT_EQ(fromRawText<HandStyle>("classic"), std::nullopt);
    EXPECT_EQ(fromRawText<TickStyle>("Hours Only "), std::nullopt);
    EXPECT_EQ(allCases<FaceShape>(), (std::array{FaceShape::round, FaceShape::square}));
}

} // namespace
} // namespace tarnwick
