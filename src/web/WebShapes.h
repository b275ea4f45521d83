#pragma once
// The outlines the web face needs from the drawing layer: the face outline and the numerals as
// SVG path data, made from the very paths QPainter fills (the outline rule of FacePainter and the
// glyph outlines of TextPathCache), and the readout's figures. Needs a QGuiApplication (fonts).
#include "web/WebFace.h"

#include <QPainterPath>

#include <memory>
#include <string>

namespace tarnwick {
class TextPathCache;
}

namespace tarnwick::web {

// A path as SVG path data (M, L, C, Z), numbers as svgNumber writes them.
std::string svgPathData(const QPainterPath& path);

class WebShapes {
public:
    WebShapes();
    ~WebShapes();
    WebShapes(const WebShapes&) = delete;
    WebShapes& operator=(const WebShapes&) = delete;

    const SvgShapes& shapes() const { return shapes_; }
    const ReadoutGlyphs& glyphs() const { return glyphs_; }

private:
    std::unique_ptr<TextPathCache> text_;
    SvgShapes shapes_;
    ReadoutGlyphs glyphs_;
};

} // namespace tarnwick::web
