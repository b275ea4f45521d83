#include "feeds/DigitalReadout.h"

#include "face/TextPathCache.h"

#include <QPainter>

namespace tarnwick {

void DigitalReadout::draw(QPainter& painter, int width, int height) const
{
    const QPointF centre(width / 2.0, height / 2.0);
    // Text this large leaves Qt's glyph cache; the shared outline cache keeps a frame cheap.
    static TextPathCache cache;
    painter.setRenderHint(QPainter::Antialiasing);
    cache.drawCentred(painter, time, centre, pixelSize, Qt::white);
}

void DigitalReadout::renderInto(QImage& frame) const
{
    if (frame.size() != QSize(frameWidth, frameHeight) ||
        frame.format() != QImage::Format_ARGB32_Premultiplied)
        frame = QImage(frameWidth, frameHeight, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    draw(painter, frameWidth, frameHeight);
}

} // namespace tarnwick
