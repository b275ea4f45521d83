#pragma once
// Large text without Qt's slow path: Qt rasterises glyphs above 64 px without its glyph cache, which
// costs about 13x more. This cache keeps each character's outline once, at a fixed reference size,
// and fills the outlines scaled to any pixel size, so the face numerals and the digital readout cost
// the same at any size. Characters are cached individually, so an ever-changing text (a time
// readout) reuses the same few outlines.
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QStringView>
#include <QTransform>

#include <unordered_map>

class QPainter;

namespace tarnwick {

// The semibold monospaced face for numerals and readouts: JetBrains Mono SemiBold when installed,
// else DejaVu Sans Mono Bold. The family is named explicitly because the "monospace" alias moves
// when font packages come and go. The pixel size is rounded to whole pixels (QFont's limit);
// TextPathCache draws fractional sizes exactly.
QFont semiboldMonospacedFont(qreal pixelSize);

// Needs a QGuiApplication (the font database) before it is constructed.
class TextPathCache {
public:
    // `font` gives the family and style; its size is ignored.
    explicit TextPathCache(const QFont& font = semiboldMonospacedFont(referencePixelSize));

    // Fills `text` at `pixelSize` (the em size, in the painter's units) so that its line box
    // (total advance wide, ascent plus descent high) is centred on `centre`.
    void drawCentred(QPainter& painter, QStringView text, QPointF centre, qreal pixelSize,
                     const QColor& color);

    // The outline drawCentred fills for the same arguments, in the same units (the web view sends
    // the numerals as these outlines, so a browser fills the program's own shapes).
    QPainterPath centredPath(QStringView text, QPointF centre, qreal pixelSize);
    // One character at the reference size: its outline (baseline at y = 0) and its advance.
    QPainterPath glyphPath(char32_t codePoint) { return glyph(codePoint).path; }
    qreal glyphAdvance(char32_t codePoint) { return glyph(codePoint).advance; }
    qreal ascent() const { return ascent_; } // at the reference size
    qreal descent() const { return descent_; }

    // The line box of `text` at `pixelSize`, as drawCentred centres it.
    qreal advance(QStringView text, qreal pixelSize);
    qreal lineHeight(qreal pixelSize) const { return (ascent_ + descent_) * pixelSize / referencePixelSize; }

    const QFont& font() const { return font_; }

    static constexpr int referencePixelSize = 512;

private:
    struct Glyph {
        QPainterPath path; // baseline at y = 0, reference size
        qreal advance = 0;
    };
    const Glyph& glyph(char32_t codePoint);
    // From reference-size glyph space (the text's baseline starting at the origin) to the
    // painter's units, for a text `width` wide at the reference size.
    QTransform placement(qreal width, QPointF centre, qreal pixelSize) const;

    QFont font_;
    qreal ascent_ = 0;
    qreal descent_ = 0;
    std::unordered_map<char32_t, Glyph> glyphs_;
};

} // namespace tarnwick
