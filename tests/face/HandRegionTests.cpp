// What a moving face must repaint: how far the hands moved between two drawings, and boxes that
// cover every pixel a hand can touch while staying a thin strip along it.
#include "face/FaceGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace tarnwick {
namespace {

ClockFace faceAt(double seconds, HandStyle hands = HandStyle::classic)
{
    ClockFace face;
    face.seconds = seconds;
    face.hands = hands;
    face.handColor = {0, 0, 0, 1};
    return face;
}

bool insideWithMargin(const std::vector<FaceBox>& boxes, FacePoint p, double margin)
{
    for (const FaceBox& b : boxes)
        if (p.x >= b.left + margin && p.x <= b.right - margin && p.y >= b.top + margin &&
            p.y <= b.bottom - margin)
            return true;
    return false;
}

// Points on the edge of everything a part draws: a polygon's outline, a stroked line's outline with
// its round caps, a dot's circle.
std::vector<FacePoint> outlineOf(const FaceDrawing& d, HandPart part)
{
    std::vector<FacePoint> points;
    const auto polygon = [&](const std::array<FacePoint, 5>& p) {
        for (std::size_t i = 0; i < p.size(); ++i)
            for (int k = 0; k <= 20; ++k) {
                const FacePoint& a = p[i];
                const FacePoint& b = p[(i + 1) % p.size()];
                points.push_back({a.x + (b.x - a.x) * k / 20, a.y + (b.y - a.y) * k / 20});
            }
    };
    const auto capsule = [&](FacePoint a, FacePoint b, double r) {
        for (int k = 0; k <= 40; ++k)
            for (int j = 0; j < 16; ++j) {
                const double t = 2 * std::numbers::pi * j / 16;
                points.push_back({a.x + (b.x - a.x) * k / 40 + r * std::cos(t),
                                  a.y + (b.y - a.y) * k / 40 + r * std::sin(t)});
            }
    };
    const auto hand = [&](const FaceHand& h) {
        if (h.polygon) polygon(*h.polygon);
        if (h.line) capsule(h.line->from, h.line->to, h.line->width / 2);
    };
    switch (part) {
    case HandPart::hour:
        hand(d.hourHand);
        break;
    case HandPart::minute:
        hand(d.minuteHand);
        break;
    case HandPart::seconds:
        if (d.secondsHand) capsule(d.secondsHand->from, d.secondsHand->to, d.secondsHand->width / 2);
        break;
    case HandPart::hub:
        capsule(d.hub.centre, d.hub.centre, d.hub.radius);
        break;
    }
    return points;
}

TEST(HandRegion, BoxesCoverEveryPartWithRoomForAntialiasing)
{
    // 10:08:37 and 04:52:07 put the hands in different quadrants; each style and a square face
    // whose hands lengthen towards the corners.
    ClockFace square = faceAt(4 * 3600 + 52 * 60 + 7.5, HandStyle::needle);
    square.shape = FaceShape::square;
    square.tickLayout = TickLayout::squareEdge;
    const ClockFace faces[] = {faceAt(10 * 3600 + 8 * 60 + 37.25), faceAt(36'727.5, HandStyle::baton),
                               square};
    const double pad = 2;
    for (const ClockFace& face : faces) {
        const FaceDrawing d = layoutFace(face, 500, 400);
        for (const HandPart part : handParts) {
            SCOPED_TRACE(::testing::Message() << "hands " << int(face.hands) << " part " << int(part));
            std::vector<FaceBox> boxes;
            partBoxes(d, part, pad, boxes);
            const auto outline = outlineOf(d, part);
            ASSERT_FALSE(outline.empty());
            int missed = 0;
            for (const FacePoint& p : outline)
                missed += !insideWithMargin(boxes, p, pad - 1e-9);
            EXPECT_EQ(missed, 0) << "of " << outline.size() << " points on the outline";
        }
        std::vector<FaceBox> all;
        handBoxes(d, pad, all);
        std::size_t parts = 0;
        for (const HandPart part : handParts) {
            std::vector<FaceBox> one;
            partBoxes(d, part, pad, one);
            parts += one.size();
        }
        EXPECT_EQ(all.size(), parts) << "handBoxes is the four parts together";
    }
}

TEST(HandRegion, ALongDiagonalHandCostsAStripNotASquare)
{
    // 00:00:07.5: the seconds hand points at half past one, 45° from the axes; R = 250.
    const FaceDrawing d = layoutFace(faceAt(7.5), 500, 500);
    std::vector<FaceBox> boxes;
    partBoxes(d, HandPart::seconds, 2, boxes);
    double area = 0;
    FaceBox bound{1e9, 1e9, -1e9, -1e9};
    for (const FaceBox& b : boxes) {
        area += (b.right - b.left) * (b.bottom - b.top); // overlaps counted twice: an upper bound
        bound = {std::min(bound.left, b.left), std::min(bound.top, b.top), std::max(bound.right, b.right),
                 std::max(bound.bottom, b.bottom)};
    }
    // From 0.16 R behind the centre to 0.79 R ahead: about 168 × 168 around it.
    EXPECT_GT((bound.right - bound.left) * (bound.bottom - bound.top), 160.0 * 160.0);
    EXPECT_LT(area, 0.35 * (bound.right - bound.left) * (bound.bottom - bound.top));
}

TEST(HandRegion, MovementIsMeasuredInTheDrawingsUnits)
{
    const double infinite = std::numeric_limits<double>::infinity();
    const ClockFace at = faceAt(9 * 3600);
    ClockFace later = at;
    later.seconds += 1.0 / 60;
    ClockFace minuteLater = at;
    minuteLater.seconds += 60;
    ClockFace baton = at;
    baton.hands = HandStyle::baton;
    ClockFace noSeconds = at;
    noSeconds.showSecondsHand = false;
    ClockFace red = at;
    red.handColor = {1, 0, 0, 1};
    struct Case {
        const char* what;
        ClockFace to;
        double expected;
    } cases[] = {
        {"the same face", at, 0},
        // The seconds hand's tip, 0.79 × 200 from the centre, turns 2π / 3600 in a sixtieth of a
        // second: 0.27576 along its arc.
        {"a sixtieth of a second", later, 2 * std::numbers::pi * 158 / 3600},
        // A minute later the seconds hand is back where it was; the minute hand's tip, 0.68 × 200
        // out, turned 2π / 60: a chord of 2 × 136 × sin(π / 60) = 14.2276.
        {"a minute", minuteLater, 2 * 136 * std::sin(std::numbers::pi / 60)},
        {"another hand style", baton, infinite},
        {"the seconds hand switched off", noSeconds, infinite},
        {"another hand colour", red, infinite},
    };
    const FaceDrawing from = layoutFace(at, 400, 400);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double moved = handsMovement(from, layoutFace(c.to, 400, 400));
        if (std::isinf(c.expected))
            EXPECT_TRUE(std::isinf(moved));
        else
            EXPECT_NEAR(moved, c.expected, 1e-3);
    }
}

} // namespace
} // namespace tarnwick
