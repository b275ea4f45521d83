#pragma once
// Writes a picture into a feed's frame buffer: BGRA rows with straight alpha, top row first
// unless flipped. The feed's frames are published from here, so it is kept apart to be measured.
#include <QImage>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarnwick {

// Fills `out` (at least width × 4 × height bytes, rows width × 4 bytes apart) with `picture`
// as a `frame`-sized BGRA image. A picture of another size is centred on transparency; a
// premultiplied picture is converted row by row on the way. False when `capacity` is too small.
bool writeBGRAFrame(const QImage& picture, QSize frame, std::uint8_t* out, std::size_t capacity, bool flip);

// Copies the parts of `picture` (straight ARGB32, already at the frame's size) inside `rects`
// into a buffer that holds the rest of it already. Rectangles are clipped to the picture.
void copyBGRARects(const QImage& picture, std::span<const QRect> rects, std::uint8_t* out, bool flip);

// Converts the parts of `premultiplied` (ARGB32_Premultiplied) inside `rects` into the same
// places of `straight` (ARGB32 of the same size).
void unpremultiplyRects(const QImage& premultiplied, std::span<const QRect> rects, QImage& straight);

} // namespace tarnwick
