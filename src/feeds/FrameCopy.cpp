#include "feeds/FrameCopy.h"

#include <QPainter>

#include <cstring>

namespace tarnwick {

namespace {

// QRgb in memory is B, G, R, A on this little-endian platform: the BGRA the feeds announce.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "frames are written as QRgb words in BGRA order");

void unpremultiplyRow(const QRgb* in, QRgb* out, int width)
{
    for (int x = 0; x < width; ++x) {
        const QRgb p = in[x];
        const int alpha = qAlpha(p);
        // Most pixels of a face or a readout are fully opaque or fully clear.
        out[x] = alpha == 255 ? p : alpha == 0 ? 0 : qUnpremultiply(p);
    }
}

} // namespace

bool writeBGRAFrame(const QImage& picture, QSize frameSize, std::uint8_t* out, std::size_t capacity,
                    bool flip)
{
    const int width = frameSize.width();
    const int height = frameSize.height();
    if (width <= 0 || height <= 0 || !out) return false;
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    if (capacity < stride * static_cast<std::size_t>(height)) return false;

    QImage frame = picture;
    if (picture.size() != frameSize) {
        // Centred on a transparent frame, as a view placed in the frame would be.
        frame = QImage(frameSize, QImage::Format_ARGB32);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint((width - picture.width()) / 2, (height - picture.height()) / 2), picture);
    } else if (frame.format() != QImage::Format_ARGB32 &&
               frame.format() != QImage::Format_ARGB32_Premultiplied) {
        frame = frame.convertToFormat(QImage::Format_ARGB32);
    }
    if (frame.isNull()) return false;

    // Straight alpha goes out. A premultiplied picture (what QPainter draws fastest) is
    // converted straight into the buffer: no second full-size image per frame.
    const bool premultiplied = frame.format() == QImage::Format_ARGB32_Premultiplied;
    for (int y = 0; y < height; ++y) {
        const int target = flip ? height - 1 - y : y;
        auto* row = out + stride * static_cast<std::size_t>(target);
        if (premultiplied)
            unpremultiplyRow(reinterpret_cast<const QRgb*>(frame.constScanLine(y)),
                             reinterpret_cast<QRgb*>(row), width);
        else
            std::memcpy(row, frame.constScanLine(y), stride);
    }
    return true;
}

void copyBGRARects(const QImage& picture, std::span<const QRect> rects, std::uint8_t* out, bool flip)
{
    const QRect bounds = picture.rect();
    const std::size_t stride = static_cast<std::size_t>(picture.width()) * 4;
    for (const QRect& r : rects) {
        const QRect clipped = r & bounds;
        if (clipped.isEmpty()) continue;
        const std::size_t bytes = static_cast<std::size_t>(clipped.width()) * 4;
        for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
            const int target = flip ? picture.height() - 1 - y : y;
            std::memcpy(out + stride * static_cast<std::size_t>(target) + std::size_t(clipped.left()) * 4,
                        picture.constScanLine(y) + std::size_t(clipped.left()) * 4, bytes);
        }
    }
}

void unpremultiplyRects(const QImage& premultiplied, std::span<const QRect> rects, QImage& straight)
{
    const QRect bounds = premultiplied.rect() & straight.rect();
    for (const QRect& r : rects) {
        const QRect clipped = r & bounds;
        if (clipped.isEmpty()) continue;
        for (int y = clipped.top(); y <= clipped.bottom(); ++y)
            unpremultiplyRow(reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y)) + clipped.left(),
                             reinterpret_cast<QRgb*>(straight.scanLine(y)) + clipped.left(), clipped.width());
    }
}

} // namespace tarnwick
