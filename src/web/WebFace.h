#pragma once
// The face as a browser draws it, made from the same layout as the program's own drawing: the
// dial (outline, marks, numerals) as SVG, sent once per change of style, and the hands as shapes
// the page turns about the centre. On a square face whose marks follow the edge the hands
// lengthen towards the corners; each point of a hand is therefore sent as a straight function of
// the reach in its direction, fitted from two layouts of the face, and the page works the reach
// out with the same rule.
#include "face/ClockFace.h"
#include "face/FaceGeometry.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::web {

// The side of the square the face is laid out in; the page scales it to the window.
inline constexpr double faceBox = 1000;

// Outlines the pure layout cannot make itself: the drawing layer gives them as SVG path data in
// the face box's coordinates, so the page fills exactly the shapes the program fills.
struct SvgShapes {
    std::function<std::string(const FaceOutline&)> outline;
    std::function<std::string(const FaceText&)> text; // the text's glyphs, filled, centred as drawn
};

// The readout's figures and colon ("0123456789:"): outlines in thousandths of an em with the
// baseline at 0, and the advances, ascent and descent per em.
struct ReadoutGlyphs {
    static constexpr std::string_view characters = "0123456789:";
    std::array<std::string, 11> paths;
    std::array<double, 11> advances{};
    double ascent = 0;
    double descent = 0;
};

// How the page places the face and the readout in its window: the output window's rules.
struct ViewLayout {
    double margin = 0;
    double readoutEm = 0;
    double readoutGap = 0;
};

struct WebFaceInput {
    ClockFace face; // its time is ignored
    std::optional<FaceColor> panel;
    bool readout = false; // the output window's readout setting: the page's default
    bool badges = false;  // the output window's state badges setting: the page's default
    ViewLayout layout;
    ReadoutGlyphs glyphs;
};

// A number as SVG and JSON write it: at most three decimals, no trailing zeros, no "-0".
std::string svgNumber(double value);
// "#rrggbb" of a colour's components (its opacity is written separately).
std::string hexColor(const FaceColor& color);

// The dial as an SVG group in the face box.
std::string dialSvg(const FaceDrawing& drawing, const SvgShapes& shapes);

// The colour around the face: the panel colour, or black where none is set (as the output
// window shows it), and the readout's colour on it.
FaceColor viewBackground(const std::optional<FaceColor>& panel);

// The "face" message: dial, hands, colours, layout and glyphs, as one JSON object.
std::string faceMessage(const WebFaceInput& input, const SvgShapes& shapes);

} // namespace tarnwick::web
