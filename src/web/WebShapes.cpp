/*
 * Converts Qt painter paths to SVG path data and, once at construction, prepares what the web face
 * needs from the font. Outlines and numerals are converted on demand through the two functions in
 * shapes_, while the readout's glyphs are stored ready-made. The text function and the glyph loop
 * both draw on the one TextPathCache in text_.
 */
#include "web/WebShapes.h"

#include "face/FacePainter.h"
#include "face/TextPathCache.h"

#include <QString>

namespace tarnwick::web {

// Every subpath is closed, whether or not the source path returns to its start, as a fill would
// treat it. A move to 0,0 and lines to 10,0 and 10,10 give "M0 0L10 0L10 10Z".
std::string svgPathData(const QPainterPath& path)
{
    std::string d;
    d.reserve(std::size_t(path.elementCount()) * 16);
    const auto point = [&d](double x, double y) {
        d += svgNumber(x);
        d += ' ';
        d += svgNumber(y);
    };
    bool open = false;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // Closes the previous subpath before the next begins; the last one is closed after the
            // loop.
            if (open) d += 'Z';
            d += 'M';
            point(e.x, e.y);
            open = true;
            break;
        case QPainterPath::LineToElement:
            d += 'L';
            point(e.x, e.y);
            break;
        case QPainterPath::CurveToElement: {
            // A curve is its first control point followed by two CurveToDataElements.
            if (i + 2 >= path.elementCount()) return d;
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            d += 'C';
            point(e.x, e.y);
            d += ' ';
            point(c2.x, c2.y);
            d += ' ';
            point(end.x, end.y);
            // Steps over the two data elements just used; the loop's own increment passes the
            // curve element.
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    if (open) d += 'Z';
    return d;
}

WebShapes::WebShapes() : text_(std::make_unique<TextPathCache>())
{
    // The fill rule of both is non-zero winding, SVG's default: QPainterPath::addText and
    // FacePainter's outlines fill the same way.
    shapes_.outline = [](const FaceOutline& outline) { return svgPathData(outlinePath(outline)); };
    // Captures this to reach text_, so the function must not outlive this object, and a copied
    // object would still use the first one's cache; hence the deleted copy operations.
    shapes_.text = [this](const FaceText& t) {
        const QString text = QString::fromLatin1(t.text.data(), qsizetype(t.text.size()));
        return svgPathData(text_->centredPath(text, QPointF(t.centre.x, t.centre.y), t.pixelSize));
    };
    const double em = TextPathCache::referencePixelSize;
    for (std::size_t i = 0; i < ReadoutGlyphs::characters.size(); ++i) {
        const char32_t c = char32_t(ReadoutGlyphs::characters[i]);
        // In thousandths of an em, so that three decimals keep the outline exact at any size.
        QTransform perMille;
        perMille.scale(1000 / em, 1000 / em);
        glyphs_.paths[i] = svgPathData(perMille.map(text_->glyphPath(c)));
        // Advances, ascent and descent are in whole ems, unlike the paths: an advance of half an
        // em is 0.5 here but 500 in path units.
        glyphs_.advances[i] = text_->glyphAdvance(c) / em;
    }
    glyphs_.ascent = text_->ascent() / em;
    glyphs_.descent = text_->descent() / em;
}

// Defined here because the header only forward-declares TextPathCache, and unique_ptr needs the
// complete type to delete it.
WebShapes::~WebShapes() = default;

} // namespace tarnwick::web
