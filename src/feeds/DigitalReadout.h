#pragma once
// The digital readout feed: the time as HH:MM:SS in white semibold monospaced figures of 168
// pixels, centred in a 1024 × 256 frame, with nothing behind them.
#include <QImage>
#include <QSize>
#include <QString>

class QPainter;

namespace tarnwick {

struct DigitalReadout {
    QString time;

    static constexpr int frameWidth = 1024;
    static constexpr int frameHeight = 256;
    static constexpr double pixelSize = 168;

    // 24-hour HH:MM:SS of the whole seconds of a time of day (the fraction is dropped):
    // 45296.9 gives "12:34:56". Values outside a day are folded into it.
    static QString timeText(double secondsOfDay);

    // The frame as straight-alpha ARGB32.
    QImage render() const;
    // Draws the frame into `frame`, made or reused as a 1024 × 256 premultiplied image, so a
    // caller that renders every frame allocates nothing.
    void renderInto(QImage& frame) const;
    // Draws the text centred in `width` × `height` on a painter that starts transparent.
    void draw(QPainter& painter, int width, int height) const;
};

} // namespace tarnwick
