// The face the page draws comes from the program's own layout: every mark, numeral and colour of
// the dial, and hands whose points the page can work out for any time from what is sent.
#include "web/WebFace.h"

#include "face/FaceStyles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <numbers>
#include <string>

using namespace tarnwick;
using namespace tarnwick::web;
using json = nlohmann::json;

namespace {

// Counts matches by searching again one character past the last hit, so overlapping ones count
// too. It is plain substring matching: "M text " finds a numeral's path by its opening words,
// whatever numeral follows.
std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Stand-ins for the drawing layer's outlines that say what they were asked for.
const SvgShapes shapes{
    [](const FaceOutline& o) { return "M outline " + svgNumber(o.side); },
    [](const FaceText& t) { return "M text " + std::string(t.text) + " " + svgNumber(t.centre.x); },
};

// Sets just the colours. Marks, numerals, size and hands stay at ClockFace's own defaults, which
// the tests below count on: 60 line marks, 12 numerals and an outline as wide as the box.
ClockFace defaultFace()
{
    ClockFace face;
    face.faceColor = {0.95, 0.88, 0.71, 1};
    face.ink = face.tickColor = face.handColor = {0, 0, 0, 1};
    return face;
}

// The panel colour and the readout are left as WebFaceInput has them, which is how the view test
// gets its case without a panel. The face is copied in, so a later change to the caller's face
// needs a new input.
WebFaceInput input(const ClockFace& face)
{
    WebFaceInput in;
    in.face = face;
    in.layout = {0.03, 0.16, 0.04};
    return in;
}

// The page's reconstruction of a hand's points at a time, from the message alone.
std::vector<FacePoint> pagePoints(const json& m, const std::string& name, double fraction)
{
    const json& r = m["reach"];
    // The reach is worked out once for a hand, at the hand's own angle, because on a square edge
    // the distance from the centre to the marks changes with direction.
    const double rho = reach(r["squareEdge"] ? TickLayout::squareEdge : TickLayout::circular, fraction,
                             r["radius"].get<double>(), r["corner"].get<double>());
    // Whole turns are dropped: at 5400 seconds the minute hand has gone 1.5 turns, which leaves
    // 0.5 and an angle of pi, straight down.
    const double theta = 2 * std::numbers::pi * (fraction - std::floor(fraction));
    const double cx = m["centre"][0], cy = m["centre"][1];
    std::vector<FacePoint> out;
    for (const json& p : m["hands"][name]["points"]) {
        // A point travels as four numbers, a constant and a multiple of the reach for each of two
        // axes. With a reach of 400, a first pair of 10 and 0.5 gives 10 + 200 = 210 along the
        // hand.
        const double u = p[0].get<double>() + p[1].get<double>() * rho;
        const double v = p[2].get<double>() + p[3].get<double>() * rho;
        // Turns the hand's axes onto the page, u outwards and v to its clockwise side. Page y
        // grows downwards, hence the minus before the cosine: a quarter turn with u = 100 and v =
        // 0 lands at (cx + 100, cy), three o'clock.
        out.push_back(
            {cx + u * std::sin(theta) + v * std::cos(theta), cy - u * std::cos(theta) + v * std::sin(theta)});
    }
    return out;
}

} // namespace

TEST(WebFace, TheDialIsTheLayoutsMarksNumeralsAndOutline)
{
    ClockFace face = defaultFace();
    const std::string all = dialSvg(layoutFace(face, faceBox, faceBox), shapes);
    EXPECT_EQ(count(all, "<line"), 60u);
    EXPECT_EQ(count(all, "stroke-width=\"7.5\""), 12u); // 0.015 R on the 1000 box
    // The other 48 of the 60 marks are the fainter ones between the twelve heavy ones.
    EXPECT_EQ(count(all, "stroke-opacity=\"0.6\""), 48u);
    EXPECT_EQ(count(all, "M text "), 12u);
    EXPECT_EQ(count(all, "M outline 1000"), 2u); // filled, then stroked at 0.18 ink
    // The face colour in bytes: 0.95, 0.88 and 0.71 of 255 round to 242, 224 and 181, which is
    // f2e0b5.
    EXPECT_NE(all.find("fill=\"#f2e0b5\""), std::string::npos);
    EXPECT_NE(all.find("stroke-opacity=\"0.18\""), std::string::npos);

    face.ticks = TickStyle::dots;
    face.numerals = NumeralStyle::cardinal;
    // The size is a percentage of the box, so 50 must halve the outline's side from 1000 to 500.
    face.faceSize = 50;
    const std::string dots = dialSvg(layoutFace(face, faceBox, faceBox), shapes);
    EXPECT_EQ(count(dots, "<circle"), 60u);
    EXPECT_EQ(count(dots, "<line"), 0u);
    EXPECT_EQ(count(dots, "M text "), 4u);
    EXPECT_EQ(count(dots, "M outline 500"), 2u);

    // The same face is changed step by step, so the half size still holds here.
    face.ticks = TickStyle::none;
    face.numerals = NumeralStyle::none;
    EXPECT_EQ(dialSvg(layoutFace(face, faceBox, faceBox), shapes).find("<line"), std::string::npos);
}

TEST(WebFace, HandsSentGiveTheLayoutsPointsAtEveryTime)
{
    struct Case {
        const char* what;
        FaceShape shape;
        TickLayout layout;
        double corner;
        HandStyle hands;
    };
    const Case cases[] = {
        {"round, classic", FaceShape::round, TickLayout::circular, 0, HandStyle::classic},
        {"square edge, sharp, needle", FaceShape::square, TickLayout::squareEdge, 0, HandStyle::needle},
        {"square edge, rounded, baton", FaceShape::square, TickLayout::squareEdge, 20, HandStyle::baton},
        {"square edge, fully round", FaceShape::square, TickLayout::squareEdge, 50, HandStyle::classic},
        {"square, circular marks", FaceShape::square, TickLayout::circular, 12, HandStyle::classic},
    };
    for (const Case& c : cases) {
        ClockFace face = defaultFace();
        face.shape = c.shape;
        face.tickLayout = c.layout;
        face.squareCornerRadius = c.corner;
        face.hands = c.hands;
        // The message is made before any of the times below is set on the face, so the points it
        // carries cannot have been laid out for the time they are compared at.
        const json m = json::parse(faceMessage(input(face), shapes));
        // The times take in the start of the dial, a half turn of the minute hand, fractions of a
        // second, and a tenth of a second before all three hands come round to twelve.
        for (const double seconds : {0.0, 1234.5, 5400.0, 16'290.0, 27'037.25, 43'199.9}) {
            face.seconds = seconds;
            const FaceDrawing d = layoutFace(face, faceBox, faceBox);
            // A failed ASSERT inside the lambda leaves the lambda alone, so a wrong number of
            // points skips that hand and the others are still compared.
            const auto check = [&](const std::string& name, double fraction,
                                   std::vector<FacePoint> expected) {
                const auto got = pagePoints(m, name, fraction);
                ASSERT_EQ(got.size(), expected.size()) << c.what;
                // Points are compared in order, so the message has to list them in the layout's
                // order as well as in the right places.
                for (std::size_t i = 0; i < got.size(); ++i)
                    EXPECT_LT(std::hypot(got[i].x - expected[i].x, got[i].y - expected[i].y), 0.002)
                        << c.what << ", " << name << " point " << i << " at " << seconds;
            };
            // A hand is drawn either as a polygon or as a line; without a polygon the line must be
            // set, since it is read unchecked.
            const auto points = [](const FaceHand& h) {
                if (h.polygon) return std::vector<FacePoint>(h.polygon->begin(), h.polygon->end());
                return std::vector<FacePoint>{h.line->from, h.line->to};
            };
            // The divisors are the seconds in one turn: twelve hours, one hour, one minute. At
            // 5400 seconds the hour hand is at 0.125, an eighth of the way round.
            check("hour", seconds / 43'200, points(d.hourHand));
            check("minute", seconds / 3600, points(d.minuteHand));
            check("seconds", seconds / 60, {d.secondsHand->from, d.secondsHand->to});
        }
        EXPECT_EQ(m["hands"]["hour"]["kind"], c.hands == HandStyle::baton ? "line" : "polygon") << c.what;
    }
}

TEST(WebFace, TheViewIsBlackWithoutAPanelColourAndItsReadoutContrasts)
{
    ClockFace face = defaultFace();
    WebFaceInput in = input(face);
    json m = json::parse(faceMessage(in, shapes));
    EXPECT_EQ(m["background"], "#000000");
    EXPECT_EQ(m["readoutColor"], "#ffffff");
    EXPECT_EQ(m["readout"], false);
    in.panel = FaceColor{0.9, 0.9, 0.9, 1};
    in.readout = true;
    m = json::parse(faceMessage(in, shapes));
    // 0.9 of 255 is 229.5, which rounds up to 230, or e6; on so light a panel the readout turns
    // from white to black.
    EXPECT_EQ(m["background"], "#e6e6e6");
    EXPECT_EQ(m["readoutColor"], "#000000");
    EXPECT_EQ(m["readout"], true);
    // The seconds hand's shape is sent even while it is hidden: each piece of the course says.
    face.showSecondsHand = false;
    m = json::parse(faceMessage(input(face), shapes));
    EXPECT_EQ(m["hands"]["seconds"]["points"].size(), 2u);
    EXPECT_EQ(m["hands"]["seconds"]["opacity"], 0.8);
    EXPECT_EQ(m["ticking"], false);
}

TEST(WebFace, NumbersAreShortAndNeverNegativeZero)
{
    EXPECT_EQ(svgNumber(2), "2");
    EXPECT_EQ(svgNumber(1.5), "1.5");
    EXPECT_EQ(svgNumber(0.12345), "0.123");
    EXPECT_EQ(svgNumber(0.0004), "0");
    // Rounding to three decimals leaves a zero that still has its minus sign, and the sign must
    // not be printed.
    EXPECT_EQ(svgNumber(-0.0001), "0");
    EXPECT_EQ(svgNumber(-12.3456), "-12.346");
    EXPECT_EQ(svgNumber(std::nan("")), "0");
    // Half of 255 is 127.5 and rounds up to 128, or 80 in hex.
    EXPECT_EQ(hexColor({1, 0.5, 0, 1}), "#ff8000");
    // Channels outside 0 to 1 are held to the range: 2 becomes ff and -1 becomes 00.
    EXPECT_EQ(hexColor({2, -1, 0.95, 1}), "#ff00f2");
}
