#pragma once
// The digital readout feed: the time as HH:MM:SS in white semibold monospaced figures of 168
// pixels, centred in a 1024 × 256 frame, with nothing behind them. The text is the controller's
// readout text (TimeFields::timeText); the feed's frames come from DigitalFeedFrame.
#include <QImage>
#include <QString>

class QPainter;

namespace tarnwick {

struct DigitalReadout {
    QString time;

    static constexpr int frameWidth = 1024;
    static constexpr int frameHeight = 256;
    static constexpr double pixelSize = 168;

    // Draws the frame into `frame`, made or reused as a 1024 × 256 premultiplied image, so a
    // caller that renders every frame allocates nothing.
    void renderInto(QImage& frame) const;
    // Draws the text centred in `width` × `height` on a painter that starts transparent.
    void draw(QPainter& painter, int width, int height) const;
};

} // namespace tarnwick
