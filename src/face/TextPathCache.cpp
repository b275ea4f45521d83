/*
 * Draws text as filled outlines taken once per character at a fixed reference size. Measuring,
 * painting and path building all walk the text by code point, lay the glyphs side by side in
 * reference units and fetch them through one lazily filled map. A single shared transform then
 * scales and centres the line, so the painted text and the exported path agree.
 */
#include "face/TextPathCache.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QString>

#include <cmath>

namespace tarnwick {
namespace {

// Distinct characters are few in practice; the bound only keeps odd input from growing the cache.
constexpr std::size_t maximumGlyphs = 512;

QFont namedFont(const QString& family, QFont::Weight weight)
{
    QFont font(family);
    font.setStyleHint(QFont::Monospace);
    font.setWeight(weight);
    font.setFixedPitch(true);
    // Unhinted outlines and fractional advances scale exactly from the reference size.
    font.setHintingPreference(QFont::PreferNoHinting);
    // Glyphs are measured and placed one at a time, so an advance must not depend on its
    // neighbours.
    font.setKerning(false);
    return font;
}

QFont chooseFont()
{
    QFont semibold = namedFont(QStringLiteral("JetBrains Mono"), QFont::DemiBold);
    const QFontInfo info(semibold);
    // QFont repeats the family it was asked for; QFontInfo reports the font actually matched, so a
    // substitute fails this test.
    if (info.family() == semibold.family() && info.styleName().contains(QLatin1String("SemiBold")))
        return semibold;
    // Asking DejaVu Sans Mono for DemiBold gives Bold anyway; ask for it plainly.
    return namedFont(QStringLiteral("DejaVu Sans Mono"), QFont::Bold);
}

template <class F> void forEachCodePoint(QStringView text, F&& f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A surrogate pair gives one code point and consumes two units; an unpaired half is passed
        // on alone.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            f(char32_t(c.unicode()));
        }
    }
}

} // namespace

QFont semiboldMonospacedFont(qreal pixelSize)
{
    static const QFont chosen = chooseFont();
    QFont font = chosen;
    // Qt needs a pixel size above zero, so 0.3, which rounds to 0, becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return font;
}

TextPathCache::TextPathCache(const QFont& font) : font_(font)
{
    font_.setPixelSize(referencePixelSize);
    const QFontMetricsF metrics(font_);
    ascent_ = metrics.ascent();
    descent_ = metrics.descent();
}

const TextPathCache::Glyph& TextPathCache::glyph(char32_t codePoint)
{
    if (auto found = glyphs_.find(codePoint); found != glyphs_.end()) return found->second;
    // Emptying the map invalidates references handed out earlier: use a returned glyph before
    // asking for another.
    if (glyphs_.size() >= maximumGlyphs) glyphs_.clear();
    const QString text = QString::fromUcs4(&codePoint, 1);
    Glyph g;
    g.path.addText(0, 0, font_, text);
    g.advance = QFontMetricsF(font_).horizontalAdvance(text);
    return glyphs_.emplace(codePoint, std::move(g)).first->second;
}

qreal TextPathCache::advance(QStringView text, qreal pixelSize)
{
    qreal total = 0;
    forEachCodePoint(text, [&](char32_t c) { total += glyph(c).advance; });
    return total * pixelSize / referencePixelSize;
}

QTransform TextPathCache::placement(qreal width, QPointF centre, qreal pixelSize) const
{
    const qreal scale = pixelSize / referencePixelSize;
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.scale(scale, scale);
    // Baseline so that the box from ascent above to descent below is centred vertically.
    t.translate(-width / 2, (ascent_ - descent_) / 2);
    return t;
}

void TextPathCache::drawCentred(QPainter& painter, QStringView text, QPointF centre, qreal pixelSize,
                                const QColor& color)
{
    // Written as a negation so that NaN is rejected too.
    if (text.isEmpty() || !(pixelSize > 0)) return;
    const qreal width = advance(text, referencePixelSize);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Combined with the painter's existing transform; the later translate calls therefore step in
    // reference units.
    painter.setWorldTransform(placement(width, centre, pixelSize), true);
    forEachCodePoint(text, [&](char32_t c) {
        const Glyph& g = glyph(c);
        painter.drawPath(g.path);
        painter.translate(g.advance, 0);
    });
    painter.restore();
}

QPainterPath TextPathCache::centredPath(QStringView text, QPointF centre, qreal pixelSize)
{
    QPainterPath path;
    if (text.isEmpty() || !(pixelSize > 0)) return path;
    qreal x = 0;
    forEachCodePoint(text, [&](char32_t c) {
        const Glyph& g = glyph(c);
        path.addPath(g.path.translated(x, 0));
        x += g.advance;
    });
    // After the loop x is the whole line's width, which centring needs.
    return placement(x, centre, pixelSize).map(path);
}

} // namespace tarnwick
