#include "feeds/DigitalReadout.h"

#include <QPainter>

#include <cmath>

#ifdef TARNWICK_HAVE_FACE
#include "face/TextPathCache.h"
#endif

namespace tarnwick {

QString DigitalReadout::timeText(double secondsOfDay)
{
    constexpr long long day = 86'400;
    long long whole = std::isfinite(secondsOfDay)
                          ? static_cast<long long>(std::fmod(std::floor(secondsOfDay), double(day)))
                          : 0;
    if (whole < 0) whole += day;
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600, 2, 10, QLatin1Char('0'))
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

void DigitalReadout::draw(QPainter& painter, int width, int height) const
{
    const QPointF centre(width / 2.0, height / 2.0);
#ifdef TARNWICK_HAVE_FACE
    // Text this large leaves Qt's glyph cache; the shared outline cache keeps a frame cheap.
    static TextPathCache cache;
    painter.setRenderHint(QPainter::Antialiasing);
    cache.drawCentred(painter, time, centre, pixelSize, Qt::white);
#else
    QFont font(QStringLiteral("JetBrains Mono"));
    font.setPixelSize(static_cast<int>(pixelSize));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, width, height), Qt::AlignCenter, time);
#endif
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

QImage DigitalReadout::render() const
{
    QImage frame;
    renderInto(frame);
    return frame.convertToFormat(QImage::Format_ARGB32);
}

} // namespace tarnwick
