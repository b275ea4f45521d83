/*
 * Turns a clock face into one JSON message: the dial as finished SVG, and each hand as points that
 * can be placed at other angles. faceMessage lays the face out once for the dial, centre and hub;
 * handJSON then lays it out twice more for each hand and fits every point as a straight-line
 * function of the reach in the hand's direction. All these layouts use the same faceBox square, so
 * their coordinates share one scale. svgNumber and hexColor supply the number and colour formats
 * for both the SVG and the JSON.
 */
#include "web/WebFace.h"

#include "face/ColorText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace tarnwick::web {
namespace {

using json = nlohmann::json;

std::string attr(std::string_view name, double value)
{
    return std::string(" ") + std::string(name) + "=\"" + svgNumber(value) + "\"";
}

std::string attr(std::string_view name, std::string_view value)
{
    return std::string(" ") + std::string(name) + "=\"" + std::string(value) + "\"";
}

std::string opacityAttr(std::string_view name, double opacity)
{
    // Full opacity is the SVG default, so the attribute can be left out at 1.
    return opacity < 1 ? attr(name, opacity) : std::string();
}

// A JSON number of the same precision as the SVG.
double rounded(double value)
{
    return std::stod(svgNumber(value));
}

// The hand's direction and the unit vector across it, for a fraction of a turn.
struct Axes {
    double dx, dy, nx, ny;
};

Axes axesAt(double fraction)
{
    // With y growing downwards, fraction 0 gives the direction (0, -1), straight up, and 0.25
    // gives (1, 0), to the right. The across vector is a quarter turn further clockwise.
    const double theta = 2 * std::numbers::pi * fraction;
    return {std::sin(theta), -std::cos(theta), std::cos(theta), std::sin(theta)};
}

// Where `p` lies along (u) and across (v) a hand at `fraction` from the centre.
std::pair<double, double> alongAcross(FacePoint p, FacePoint centre, double fraction)
{
    const Axes a = axesAt(fraction);
    const double x = p.x - centre.x;
    const double y = p.y - centre.y;
    return {x * a.dx + y * a.dy, x * a.nx + y * a.ny};
}

std::vector<FacePoint> handPoints(const FaceDrawing& d, HandPart part)
{
    const auto linePoints = [](const FaceLine& l) { return std::vector<FacePoint>{l.from, l.to}; };
    const FaceHand* hand = part == HandPart::hour     ? &d.hourHand
                           : part == HandPart::minute ? &d.minuteHand
                                                      : nullptr;
    if (!hand) return d.secondsHand ? linePoints(*d.secondsHand) : std::vector<FacePoint>{};
    if (hand->polygon) return {hand->polygon->begin(), hand->polygon->end()};
    if (hand->line) return linePoints(*hand->line);
    return {};
}

// Lays the face out with one hand at a chosen fraction of a turn.
FaceDrawing withHandAt(ClockFace face, HandPart part, double fraction)
{
    switch (part) {
    case HandPart::hour:
        face.seconds = 43200 * fraction;
        break;
    case HandPart::minute:
        face.seconds = 3600 * fraction;
        break;
    default:
        face.seconds = 60 * fraction; // whole seconds: the same for a smooth and a ticking hand
        break;
    }
    return layoutFace(face, faceBox, faceBox);
}

// The fractions the fit uses: straight up, and a direction whose reach differs from it on a
// square face (7/60 lies on a whole second, 1/8 on the hour hand's 1:30 and the minute hand's 7:30).
constexpr double fitA = 0;
double fitB(HandPart part)
{
    return part == HandPart::seconds ? 7.0 / 60 : 1.0 / 8;
}

json handJSON(const ClockFace& face, HandPart part)
{
    // The same hand is laid out in two directions, and points at the same index are taken as the
    // same corner. Colour and width come from the first layout.
    const FaceDrawing a = withHandAt(face, part, fitA);
    const FaceDrawing b = withHandAt(face, part, fitB(part));
    const auto pa = handPoints(a, part);
    const auto pb = handPoints(b, part);
    const double rhoA = reach(a.layout, fitA, a.radius, a.cornerRadius);
    const double rhoB = reach(b.layout, fitB(part), b.radius, b.cornerRadius);
    // Where the edge is equally far in both directions the slopes would divide by zero; the points
    // are then taken as fixed along and across the hand.
    const bool varies = std::abs(rhoB - rhoA) > 1e-9 * std::max(1.0, a.radius);

    // Starting from an array makes a hand without points go out as [] and not as null.
    json points = json::array();
    for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
        const auto [ua, va] = alongAcross(pa[i], a.centre, fitA);
        const auto [ub, vb] = alongAcross(pb[i], b.centre, fitB(part));
        // With reaches 100 and 120 and a point moving from 90 to 110 along the hand, ku is 20 / 20
        // = 1 and u0 is 90 - 1 * 100 = -10: the point stays 10 short of the edge.
        const double ku = varies ? (ub - ua) / (rhoB - rhoA) : 0;
        const double kv = varies ? (vb - va) / (rhoB - rhoA) : 0;
        // u = u0 + ku * reach, v = v0 + kv * reach, in the direction of the hand.
        points.push_back({rounded(ua - ku * rhoA), ku, rounded(va - kv * rhoA), kv});
    }

    json hand;
    hand["points"] = std::move(points);
    if (part == HandPart::seconds) {
        // The dereference needs a layout that holds a seconds hand; faceMessage sets
        // showSecondsHand before it calls this.
        const FaceLine& l = *a.secondsHand;
        hand["kind"] = "line";
        hand["color"] = hexColor(l.color);
        hand["opacity"] = rounded(l.color.opacity);
        hand["width"] = rounded(l.width);
        return hand;
    }
    const FaceHand& h = part == HandPart::hour ? a.hourHand : a.minuteHand;
    hand["color"] = hexColor(h.color);
    hand["opacity"] = rounded(h.color.opacity);
    if (h.line) {
        hand["kind"] = "line";
        hand["width"] = rounded(h.line->width);
    } else {
        hand["kind"] = "polygon";
    }
    return hand;
}

} // namespace

std::string svgNumber(double value)
{
    // NaN and infinity would print as words, which neither an SVG coordinate nor stod's caller can
    // use as a position.
    if (!std::isfinite(value)) return "0";
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    std::string text(buffer);
    // The three printed decimals make the stripping stop at the point, so 100.000 becomes 100 and
    // not 1.
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    // A small negative such as -0.0004 prints as -0.000 and is trimmed to -0.
    if (text == "-0") text = "0";
    return text;
}

std::string hexColor(const FaceColor& color)
{
    // Clamping keeps each channel to two hex digits, so the text and its ending null fill the 8
    // bytes exactly. A channel of 0.5 gives 127.5, rounded to 128, written 80.
    const auto byte = [](double c) { return int(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", byte(color.red), byte(color.green),
                  byte(color.blue));
    return buffer;
}

std::string dialSvg(const FaceDrawing& d, const SvgShapes& shapes)
{
    std::string svg = "<g class=\"dial\">";
    if (d.radius > 0) {
        const std::string outline = shapes.outline(d.outline);
        // SVG paints in document order, so the fill comes first, then the outline's stroke, the
        // ticks and the numerals on top.
        svg += "<path" + attr("d", outline) + attr("fill", hexColor(d.outline.fill)) +
               opacityAttr("fill-opacity", d.outline.fill.opacity) + "/>";
        svg += "<path" + attr("d", outline) + attr("fill", "none") +
               attr("stroke", hexColor(d.outline.stroke)) +
               opacityAttr("stroke-opacity", d.outline.stroke.opacity) +
               attr("stroke-width", d.outline.strokeWidth) + attr("stroke-linecap", "butt") +
               attr("stroke-miterlimit", 10.0) + "/>";
        for (const FaceLine& l : d.tickLines)
            svg += "<line" + attr("x1", l.from.x) + attr("y1", l.from.y) + attr("x2", l.to.x) +
                   attr("y2", l.to.y) + attr("stroke", hexColor(l.color)) +
                   opacityAttr("stroke-opacity", l.color.opacity) + attr("stroke-width", l.width) +
                   attr("stroke-linecap", l.cap == LineCap::round ? "round" : "butt") + "/>";
        for (const FaceDot& dot : d.tickDots)
            svg += "<circle" + attr("cx", dot.centre.x) + attr("cy", dot.centre.y) + attr("r", dot.radius) +
                   attr("fill", hexColor(dot.color)) + opacityAttr("fill-opacity", dot.color.opacity) + "/>";
        for (const FaceText& t : d.numerals)
            svg += "<path" + attr("d", shapes.text(t)) + attr("fill", hexColor(t.color)) +
                   opacityAttr("fill-opacity", t.color.opacity) + "/>";
    }
    svg += "</g>";
    return svg;
}

FaceColor viewBackground(const std::optional<FaceColor>& panel)
{
    // The panel's own opacity is dropped: the background is opaque either way.
    if (panel) return {panel->red, panel->green, panel->blue, 1};
    return {0, 0, 0, 1};
}

std::string faceMessage(const WebFaceInput& input, const SvgShapes& shapes)
{
    // Works on a copy with its seconds at 0, so the drawing does not depend on the time in the
    // input; handJSON puts in the seconds each hand needs.
    ClockFace face = input.face;
    face.seconds = 0;
    // Every piece of the clock's course says whether the seconds hand shows; the shape is sent always.
    face.showSecondsHand = true;
    const FaceDrawing d = layoutFace(face, faceBox, faceBox);
    const FaceColor background = viewBackground(input.panel);

    json m;
    m["type"] = "face";
    m["box"] = faceBox;
    m["dial"] = dialSvg(d, shapes);
    // Two bare numbers in braces become a JSON array, while the lists below, whose entries are all
    // pairs starting with a string, become objects.
    m["centre"] = {rounded(d.centre.x), rounded(d.centre.y)};
    m["reach"] = {
        {"squareEdge", d.layout == TickLayout::squareEdge}, {"radius", d.radius}, {"corner", d.cornerRadius}};
    m["hands"] = {{"hour", handJSON(face, HandPart::hour)},
                  {"minute", handJSON(face, HandPart::minute)},
                  {"seconds", handJSON(face, HandPart::seconds)}};
    m["hub"] = {{"radius", rounded(d.hub.radius)}, {"color", hexColor(d.hub.color)}};
    m["ticking"] = face.secondsHandMotion == SecondsHandMotion::mechanicalTick;
    m["background"] = hexColor(background);
    m["readoutColor"] = hexColor(ink({background.red, background.green, background.blue}));
    m["readout"] = input.readout;
    m["badges"] = input.badges;
    m["layout"] = {{"margin", input.layout.margin},
                   {"readoutEm", input.layout.readoutEm},
                   {"readoutGap", input.layout.readoutGap}};
    json glyphs = json::object();
    // characters, paths and advances run in parallel: index i is the same glyph in all three.
    for (std::size_t i = 0; i < ReadoutGlyphs::characters.size(); ++i)
        glyphs[std::string(1, ReadoutGlyphs::characters[i])] = {{"d", input.glyphs.paths[i]},
                                                                {"advance", input.glyphs.advances[i]}};
    m["glyphs"] = {
        {"ascent", input.glyphs.ascent}, {"descent", input.glyphs.descent}, {"set", std::move(glyphs)}};
    // dump throws on a string that is not valid UTF-8, so text reaching the message must be UTF-8.
    return m.dump();
}

} // namespace tarnwick::web
