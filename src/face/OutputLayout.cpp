/*
 * Fits the clock face, with an optional line of text below it, as large as the surface allows
 * inside an even margin.
 */
#include "face/OutputLayout.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::output {

Layout layout(QSizeF surface, bool readout, double lineHeightPerEm, double advancePerEm)
{
    const double w = std::max(0.0, surface.width());
    const double h = std::max(0.0, surface.height());
    const double edge = margin * std::min(w, h);
    const double roomW = w - 2 * edge;
    const double roomH = h - 2 * edge;
    Layout l;
    // Negated tests also catch NaN, so unusable font metrics give the face alone and never reach
    // the division below.
    if (!readout || !(lineHeightPerEm > 0) || !(advancePerEm > 0)) {
        const double side = std::max(0.0, std::min(roomW, roomH));
        l.face = QRectF((w - side) / 2, (h - side) / 2, side, side);
        return l;
    }
    // Face, gap and text stacked: side × (1 + gap + em × line height) tall, and the text no wider
    // than the room.
    const double tall = 1 + readoutGap + readoutEm * lineHeightPerEm;
    // The text scales with the face, so each limit is solved for the side: roomH 100 with tall
    // 1.25 allows 80.
    const double side = std::max(0.0, std::min({roomW, roomH / tall, roomW / (readoutEm * advancePerEm)}));
    // Centres the stack as one block, not the face alone.
    const double top = (h - side * tall) / 2;
    l.face = QRectF((w - side) / 2, top, side, side);
    l.readoutSize = readoutEm * side;
    const double textW = l.readoutSize * advancePerEm;
    const double textH = l.readoutSize * lineHeightPerEm;
    l.readout = QRectF((w - textW) / 2, top + side * (1 + readoutGap), textW, textH);
    return l;
}

} // namespace tarnwick::output
