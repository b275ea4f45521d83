/*
 * Turns a clock reading and its look into shapes with coordinates, and measures how far those
 * shapes differ between two layouts. In layoutFace, turn() folds a time into a fraction of a
 * revolution, reach() gives the distance to the rim in that direction, and pointAlong() makes a
 * point of the two. partMovement, takePart and partBoxes then work on one hand part at a time, so
 * FaceCanvas::setFace can repaint just the parts that moved. Nothing is remembered between calls;
 * lengths are in the units of the width and height passed in.
 */
#include "face/FaceGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tarnwick {
namespace {

constexpr double twoPi = 2 * std::numbers::pi;

// Numerals sit at 0.71 of the reach, in a monospaced face (about 0.6 em a character, capitals about
// 0.73 em tall). What a numeral reaches towards the rim is worked out from that, so that a wide one
// ("III", "VIII") is drawn further in instead of over its hour tick, which starts at 0.85.
constexpr double numeralReach = 0.71;
constexpr double numeralEm = 0.145;       // of R
constexpr double numeralAdvance = 0.6;    // em a character
constexpr double numeralCapHeight = 0.73; // em
// layoutFace writes the same 0.85 out for the hour ticks, so both must change together or the
// numerals lose their clearance.
constexpr double majorTickInner = 0.85;   // of the reach
constexpr double numeralClearance = 0.03; // of R, between a numeral's box and the ticks

// Folds a fraction of a turn into [0, 1), so that a full turn (43200 s on the hour hand) lands
// exactly where zero does.
double turn(double fraction)
{
    // floor rounds down for negative values too, so -0.25 becomes 0.75, a quarter turn before
    // twelve.
    return fraction - std::floor(fraction);
}

double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

constexpr std::array<std::string_view, 12> arabicTexts{"1", "2", "3", "4",  "5",  "6",
                                                       "7", "8", "9", "10", "11", "12"};
constexpr std::array<std::string_view, 12> romanTexts{"I",   "II",   "III", "IV", "V",  "VI",
                                                      "VII", "VIII", "IX",  "X",  "XI", "XII"};

// `value` must be 1 to 12, since it indexes the tables unchecked. An empty result means no numeral
// at that hour; cardinal keeps 3, 6, 9 and 12.
std::string_view numeralText(NumeralStyle style, int value)
{
    switch (style) {
    case NumeralStyle::arabic:
        return arabicTexts[value - 1];
    case NumeralStyle::roman:
        return romanTexts[value - 1];
    case NumeralStyle::cardinal:
        return value % 3 == 0 ? arabicTexts[value - 1] : std::string_view{};
    case NumeralStyle::none:
        break;
    }
    return {};
}

struct Frame {
    FacePoint centre;
    double radius = 0;
    double cornerRadius = 0;
    TickLayout layout = TickLayout::circular;

    double reachAt(double fraction) const { return reach(layout, fraction, radius, cornerRadius); }
    FacePoint along(double fraction, double distance) const { return pointAlong(centre, fraction, distance); }
};

// Fills either the line (baton) or the polygon (other styles); moved() and spineOf() tell the two
// apart by which one is set. The tip follows the reach in the hand's direction, so on a square
// layout a hand grows towards the corners, while widths and tail depend on R alone.
FaceHand hand(const Frame& f, const ClockFace& face, double fraction, double lengthFactor, double widthFactor)
{
    const double R = f.radius;
    const double length = lengthFactor * f.reachAt(fraction);
    FaceHand h;
    h.color = face.handColor;
    if (face.hands == HandStyle::baton) {
        h.line = FaceLine{f.along(fraction, -0.09 * R), f.along(fraction, length), widthFactor * R,
                          LineCap::round, face.handColor};
        return h;
    }
    const double theta = twoPi * fraction;
    // (nx, ny) is the unit vector across the hand, at right angles to the direction pointAlong()
    // uses.
    const double nx = std::cos(theta);
    const double ny = std::sin(theta);
    const double half = widthFactor * R / 2;
    const double widest = face.hands == HandStyle::classic ? 0.78 * length : 0.06 * R;
    const FacePoint p = f.along(fraction, widest);
    const FacePoint t = f.along(fraction, -0.12 * R);
    const auto offset = [&](FacePoint q, double by) { return FacePoint{q.x + by * nx, q.y + by * ny}; };
    // spineOf() picks these corners by index, so their order must stay as it is. The tail is 0.55
    // as wide as the widest point.
    h.polygon = std::array<FacePoint, 5>{f.along(fraction, length), offset(p, half), offset(t, 0.55 * half),
                                         offset(t, -0.55 * half), offset(p, -half)};
    return h;
}

} // namespace

// Distance from the centre to the rim in direction `at`. On a square it is where the ray meets a
// side; where both coordinates there exceed e, the ray meets the corner arc instead, a circle
// centred at (e, e). With radius 100, corner 20 and at 0.125, e is 80, g is 113.1 and the root is
// 20, giving 133.1 rather than the sharp corner's 141.4.
double reach(TickLayout layout, double at, double radius, double cornerRadius)
{
    if (layout == TickLayout::circular) return radius;
    const double theta = twoPi * turn(at);
    const double s = std::abs(std::sin(theta));
    const double k = std::abs(std::cos(theta));
    // The larger of s and k is at least about 0.707, so this never divides by zero.
    double rho = radius / std::max(s, k);
    if (cornerRadius > 0) {
        const double e = radius - cornerRadius;
        if (std::min(s, k) * rho > e) {
            const double g = (s + k) * e;
            // The outer solution of rho² - 2·g·rho + 2e² - cornerRadius² = 0. The max keeps a
            // rounding error from putting a negative number under the root.
            rho = g + std::sqrt(std::max(0.0, g * g - 2 * e * e + cornerRadius * cornerRadius));
        }
    }
    return rho;
}

// Fraction 0 points up and 0.25 to the right, with y growing downwards. A negative distance lands
// on the opposite side of the centre, which is how the hands get their tails.
FacePoint pointAlong(FacePoint centre, double fraction, double distance)
{
    const double theta = twoPi * turn(fraction);
    return {centre.x + distance * std::sin(theta), centre.y - distance * std::cos(theta)};
}

void layoutFace(const ClockFace& face, double width, double height, FaceDrawing& out)
{
    // Stored sizes can come from other writers (settings files): a size that is not a number or
    // negative draws nothing, and a corner radius is kept between sharp and fully round.
    const double S = std::max(0.0, std::min(width, height) * finiteOr(face.faceSize, 0) / 100);
    // In a 400 by 300 area at a face size of 80, S is 240 and R is 120; a corner radius of 10
    // becomes 24. S is never negative, so the clamp below has valid bounds.
    const double R = S / 2;
    const double c = std::clamp(finiteOr(face.squareCornerRadius, 0) * S / 100, 0.0, R);
    const bool square = face.shape == FaceShape::square;
    // A round face ignores the stored tick layout. A square face with the circular layout keeps
    // its ticks and hands on the circle of radius R inside it.
    const Frame f{{width / 2, height / 2}, R, c, square ? face.tickLayout : TickLayout::circular};

    out.centre = f.centre;
    out.radius = R;
    out.cornerRadius = square ? c : 0;
    out.layout = f.layout;
    out.outline =
        FaceOutline{face.shape,
                    f.centre,
                    S,
                    square ? c : 0,
                    f.layout == TickLayout::squareEdge ? CornerStyle::circular : CornerStyle::continuous,
                    face.faceColor,
                    face.ink.withOpacity(0.18),
                    0.01 * R};

    // `out` may hold the previous layout, so each list is emptied before it is filled.
    out.tickLines.clear();
    out.tickDots.clear();
    if (face.ticks != TickStyle::none) {
        for (int i = 0; i < 60; ++i) {
            const bool major = i % 5 == 0;
            if (face.ticks == TickStyle::hours && !major) continue;
            const double fraction = i / 60.0;
            const double rho = f.reachAt(fraction);
            if (face.ticks == TickStyle::dots) {
                out.tickDots.push_back({f.along(fraction, 0.9 * rho), (major ? 0.018 : 0.008) * R,
                                        face.tickColor.withOpacity(major ? 1.0 : 0.65)});
            } else {
                out.tickLines.push_back({f.along(fraction, (major ? 0.85 : 0.9) * rho),
                                         f.along(fraction, 0.94 * rho), (major ? 0.015 : 0.006) * R,
                                         LineCap::round, face.tickColor.withOpacity(major ? 1.0 : 0.6)});
            }
        }
    }

    out.numerals.clear();
    for (int v = 1; v <= 12; ++v) {
        const std::string_view text = numeralText(face.numerals, v);
        if (text.empty()) continue;
        const double fraction = v / 12.0;
        const double rho = f.reachAt(fraction);
        const double theta = twoPi * fraction;
        const double halfWidth = 0.5 * numeralAdvance * numeralEm * R * double(text.size());
        const double halfHeight = 0.5 * numeralCapHeight * numeralEm * R;
        // How far the numeral's box reaches along its own direction beyond its centre.
        const double extent = halfWidth * std::abs(std::sin(theta)) + halfHeight * std::abs(std::cos(theta));
        // The smaller of the usual place and the farthest one that clears the hour tick. For R 100
        // on a circle, "VIII" has half sizes 17.4 and 5.3, so it extends 17.7 towards the rim at
        // 240 degrees and sits at 85 - 3 - 17.7 = 64.3; "12" extends only 5.3 and stays at 71.
        const double distance =
            std::max(0.0, std::min(numeralReach * rho, majorTickInner * rho - numeralClearance * R - extent));
        out.numerals.push_back({text, f.along(fraction, distance), numeralEm * R, face.ink});
    }

    const double seconds = finiteOr(face.seconds, 0);
    // At 45000 s (12:30) the hour fraction folds from 1.0417 to 0.0417, 15 degrees past twelve,
    // and the minute fraction from 12.5 to 0.5.
    out.hourHand = hand(f, face, turn(seconds / 43200), 0.49, 0.09);
    out.minuteHand = hand(f, face, turn(seconds / 3600), 0.68, 0.062);

    // Without the reset, a reused drawing would go on showing a seconds hand that has been
    // switched off.
    out.secondsHand.reset();
    if (face.showSecondsHand) {
        // At 29.9 s the ticking hand still points at 29, while the other motion points at 29.9.
        const double t =
            face.secondsHandMotion == SecondsHandMotion::mechanicalTick ? std::floor(seconds) : seconds;
        const double fraction = turn(t / 60);
        out.secondsHand =
            FaceLine{f.along(fraction, -0.16 * R), f.along(fraction, 0.79 * f.reachAt(fraction)),
                     (face.hands == HandStyle::baton ? 0.026 : 0.015) * R, LineCap::round,
                     face.handColor.withOpacity(0.8)};
    }

    out.hub = {f.centre, 0.033 * R, face.handColor};
}

namespace {

double distance(FacePoint a, FacePoint b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Infinite, so it passes a caller's movement threshold at any pixel ratio.
constexpr double changedLook = std::numeric_limits<double>::infinity();

// No point of a straight line moves farther than the end that moves most, so comparing the two
// ends is enough. Width, cap and colour are compared first because a change there needs repainting
// even when nothing moved.
double moved(const FaceLine& a, const FaceLine& b)
{
    if (a.width != b.width || a.cap != b.cap || !(a.color == b.color)) return changedLook;
    return std::max(distance(a.from, b.from), distance(a.to, b.to));
}

double moved(const FaceHand& a, const FaceHand& b)
{
    // This check also guards the dereferences of `b` below, which test only `a`.
    if (a.polygon.has_value() != b.polygon.has_value() || a.line.has_value() != b.line.has_value() ||
        !(a.color == b.color))
        return changedLook;
    double most = 0;
    if (a.polygon)
        for (std::size_t i = 0; i < a.polygon->size(); ++i)
            most = std::max(most, distance((*a.polygon)[i], (*b.polygon)[i]));
    if (a.line) most = std::max(most, moved(*a.line, *b.line));
    return most;
}

// The hand as a segment (tail to tip) and the largest distance of its outline from that segment:
// the polygon's corners lie within its widest half-width of the line from its tail to its tip, and a
// stroked line with round caps within half its width of its ends.
struct Spine {
    FacePoint from;
    FacePoint to;
    double halfWidth = 0;
};

// The sideways offsets of corners 2 and 3 cancel, so their midpoint is the tail point on the axis.
// Corners 1 and 4 span the widest place: 9 apart gives a half-width of 4.5.
Spine spineOf(const FaceHand& hand)
{
    if (hand.line) return {hand.line->from, hand.line->to, hand.line->width / 2};
    if (hand.polygon) {
        const auto& p = *hand.polygon; // tip, P + hn, T + 0.55hn, T - 0.55hn, P - hn
        const FacePoint tail{(p[2].x + p[3].x) / 2, (p[2].y + p[3].y) / 2};
        return {tail, p[0], distance(p[1], p[4]) / 2};
    }
    return {};
}

// Pieces no longer than this (or than four half-widths, for a broad hand) keep the strip thin
// without making the boxes many.
constexpr double pieceLength = 16;

// Covers the hand with a chain of boxes, because one box round a diagonal hand would be mostly
// empty. A seconds hand 95 long and 1.5 wide with a pad of 2 gives 6 pieces, each grown by 2.75. A
// hand of zero length still gets one box.
void spineBoxes(const Spine& s, double pad, std::vector<FaceBox>& out)
{
    const double length = distance(s.from, s.to);
    const double piece = std::max(pieceLength, 4 * s.halfWidth);
    const int pieces = std::max(1, int(std::ceil(length / piece)));
    const double grow = s.halfWidth + pad;
    for (int i = 0; i < pieces; ++i) {
        // One piece's t1 is computed exactly as the next piece's t0, so neighbouring boxes leave
        // no gap.
        const double t0 = double(i) / pieces;
        const double t1 = double(i + 1) / pieces;
        const FacePoint a{s.from.x + (s.to.x - s.from.x) * t0, s.from.y + (s.to.y - s.from.y) * t0};
        const FacePoint b{s.from.x + (s.to.x - s.from.x) * t1, s.from.y + (s.to.y - s.from.y) * t1};
        out.push_back({std::min(a.x, b.x) - grow, std::min(a.y, b.y) - grow, std::max(a.x, b.x) + grow,
                       std::max(a.y, b.y) + grow});
    }
}

} // namespace

// The farthest any point of the part has moved, in layout units; FaceCanvas multiplies it by the
// pixel ratio before comparing. A seconds hand absent from both drawings counts as unmoved.
double partMovement(const FaceDrawing& a, const FaceDrawing& b, HandPart part)
{
    switch (part) {
    case HandPart::hour:
        return moved(a.hourHand, b.hourHand);
    case HandPart::minute:
        return moved(a.minuteHand, b.minuteHand);
    case HandPart::seconds:
        if (a.secondsHand.has_value() != b.secondsHand.has_value()) return changedLook;
        return a.secondsHand ? moved(*a.secondsHand, *b.secondsHand) : 0;
    case HandPart::hub:
        if (!(a.hub.color == b.hub.color) || a.hub.radius != b.hub.radius) return changedLook;
        return distance(a.hub.centre, b.hub.centre);
    }
    return changedLook;
}

double handsMovement(const FaceDrawing& a, const FaceDrawing& b)
{
    double most = 0;
    for (const HandPart part : handParts)
        most = std::max(most, partMovement(a, b, part));
    return most;
}

// Copies one part and leaves the others where they were last taken. Small movements therefore add
// up: an hour hand 49 long moves half a unit in about 70 seconds of clock time, and would never
// get there if each frame were compared with the one before.
void takePart(FaceDrawing& to, const FaceDrawing& from, HandPart part)
{
    switch (part) {
    case HandPart::hour:
        to.hourHand = from.hourHand;
        break;
    case HandPart::minute:
        to.minuteHand = from.minuteHand;
        break;
    case HandPart::seconds:
        to.secondsHand = from.secondsHand;
        break;
    case HandPart::hub:
        to.hub = from.hub;
        break;
    }
}

// Appends to `out` without clearing it, so a caller that reuses the vector empties it first, as
// FaceCanvas::regionOf does.
void partBoxes(const FaceDrawing& drawing, HandPart part, double pad, std::vector<FaceBox>& out)
{
    // Written as a negation so that a radius that is not a number is turned away as well.
    if (!(drawing.radius > 0)) return;
    switch (part) {
    case HandPart::hour:
        spineBoxes(spineOf(drawing.hourHand), pad, out);
        break;
    case HandPart::minute:
        spineBoxes(spineOf(drawing.minuteHand), pad, out);
        break;
    case HandPart::seconds:
        // Wrapped as a hand with only a line set, so spineOf() takes its stroke branch.
        if (drawing.secondsHand) spineBoxes(spineOf(FaceHand{{}, *drawing.secondsHand, {}}), pad, out);
        break;
    case HandPart::hub: {
        const FaceDot& hub = drawing.hub;
        const double r = hub.radius + pad;
        out.push_back({hub.centre.x - r, hub.centre.y - r, hub.centre.x + r, hub.centre.y + r});
        break;
    }
    }
}

void handBoxes(const FaceDrawing& drawing, double pad, std::vector<FaceBox>& out)
{
    for (const HandPart part : handParts)
        partBoxes(drawing, part, pad, out);
}

// For a single layout; callers that lay out every frame can pass their own drawing to the other
// overload.
FaceDrawing layoutFace(const ClockFace& face, double width, double height)
{
    FaceDrawing drawing;
    layoutFace(face, width, height, drawing);
    return drawing;
}

} // namespace tarnwick
