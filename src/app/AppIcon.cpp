/*
 * Draws a clock icon in vector steps on a 256-unit canvas scaled to the size asked for. Painting
 * runs back to front, so later shapes cover earlier ones: tile, dial, hour ticks, hands, then the
 * hub.
 */
#include "app/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace tarnwick {
namespace {

// A point `length` from the centre at `degrees` clockwise from twelve, on the 256-unit canvas.
QPointF along(double degrees, double length)
{
    const double t = qDegreesToRadians(degrees);
    // Image y grows downwards, hence the minus: along(0, 66) is (128, 62) and along(90, 66) is
    // (194, 128).
    return {128 + length * std::sin(t), 128 - length * std::cos(t)};
}

void stroke(QPainter& painter, QPointF from, QPointF to, const QColor& colour, double width)
{
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(from, to);
}

} // namespace

QImage renderAppIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 256.0, size / 256.0);

    QLinearGradient tile(0, 16, 0, 240);
    tile.setColorAt(0, QColor(0x33, 0x47, 0x6b));
    tile.setColorAt(1, QColor(0x17, 0x22, 0x36));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(16, 16, 224, 224), 50, 50);

    const QColor ink(0x1b, 0x23, 0x33);
    painter.setBrush(QColor(0xf2, 0xe0, 0xb5));
    painter.setPen(QPen(QColor(0x0f, 0x17, 0x26), 5));
    painter.drawEllipse(QPointF(128, 128), 84, 84);

    for (int hour = 0; hour < 12; ++hour)
        stroke(painter, along(hour * 30, 66), along(hour * 30, 76), ink, hour % 3 == 0 ? 6 : 3.5);

    // Ten past ten, with the seconds hand clear of both.
    stroke(painter, {128, 128}, along(305, 44), ink, 10);
    // Ten minutes is 10 × 6 = 60 degrees; the hour hand is at 300 + 5 = 305.
    stroke(painter, {128, 128}, along(60, 62), ink, 7);
    const QColor accent(0xd9, 0x48, 0x2b);
    // The long end points to 210 degrees; the short tail lies opposite, at 30.
    stroke(painter, along(30, 16), along(210, 70), accent, 3);

    // stroke() leaves its pen set, which would outline the hub.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(QPointF(128, 128), 7, 7);
    painter.setBrush(accent);
    painter.drawEllipse(QPointF(128, 128), 3, 3);
    return image;
}

} // namespace tarnwick
