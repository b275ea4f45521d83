#include "face/FaceGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarnwick {
namespace {

constexpr double twoPi = 2 * std::numbers::pi;

// Folds a fraction of a turn into [0, 1), so that a full turn (43200 s on the hour hand) lands
// exactly where zero does.
double turn(double fraction)
{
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
    const double nx = std::cos(theta);
    const double ny = std::sin(theta);
    const double half = widthFactor * R / 2;
    const double widest = face.hands == HandStyle::classic ? 0.78 * length : 0.06 * R;
    const FacePoint p = f.along(fraction, widest);
    const FacePoint t = f.along(fraction, -0.12 * R);
    const auto offset = [&](FacePoint q, double by) { return FacePoint{q.x + by * nx, q.y + by * ny}; };
    h.polygon = std::array<FacePoint, 5>{f.along(fraction, length), offset(p, half), offset(t, 0.55 * half),
                                         offset(t, -0.55 * half), offset(p, -half)};
    return h;
}

} // namespace

double reach(TickLayout layout, double at, double radius, double cornerRadius)
{
    if (layout == TickLayout::circular) return radius;
    const double theta = twoPi * turn(at);
    const double s = std::abs(std::sin(theta));
    const double k = std::abs(std::cos(theta));
    double rho = radius / std::max(s, k);
    if (cornerRadius > 0) {
        const double e = radius - cornerRadius;
        if (std::min(s, k) * rho > e) {
            const double g = (s + k) * e;
            rho = g + std::sqrt(std::max(0.0, g * g - 2 * e * e + cornerRadius * cornerRadius));
        }
    }
    return rho;
}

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
    const double R = S / 2;
    const double c = std::clamp(finiteOr(face.squareCornerRadius, 0) * S / 100, 0.0, R);
    const bool square = face.shape == FaceShape::square;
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
        out.numerals.push_back({text, f.along(fraction, 0.71 * f.reachAt(fraction)), 0.145 * R, face.ink});
    }

    const double seconds = finiteOr(face.seconds, 0);
    out.hourHand = hand(f, face, turn(seconds / 43200), 0.49, 0.09);
    out.minuteHand = hand(f, face, turn(seconds / 3600), 0.68, 0.062);

    out.secondsHand.reset();
    if (face.showSecondsHand) {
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

FaceDrawing layoutFace(const ClockFace& face, double width, double height)
{
    FaceDrawing drawing;
    layoutFace(face, width, height, drawing);
    return drawing;
}

} // namespace tarnwick
