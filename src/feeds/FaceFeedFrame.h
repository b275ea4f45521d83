#pragma once
// The clock face feed's frames. The face is drawn by the one face renderer the preview uses; this
// keeps its straight-alpha copy for the feed and, from one frame to the next, converts only the
// surroundings of the hands (where they were and where they are now). Whatever else changes (a
// colour, the style, the size) makes a new base that is converted whole.
#include "face/ClockFace.h"
#include "face/FaceGeometry.h"
#include "face/FacePainter.h"
#include "feeds/FeedFrame.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace tarnwick {

class FaceFeedFrame {
public:
    // Where the hands of a laid-out face may touch pixels: bands of rows, each as wide as the
    // hands reach in it, with room for antialiasing, clipped to `bounds`.
    class Footprint {
    public:
        void clear() { count_ = 0; }
        void addHands(const FaceDrawing& drawing, const QRect& bounds);
        std::span<const QRect> rects() const { return {rects_.data(), count_}; }

    private:
        void add(const QRect& rect);
        std::array<QRect, maxChangedRects> rects_;
        std::size_t count_ = 0;
    };

    // The face for this frame at `size`. The returned frame points into this object and stays
    // valid until the next call. Allocates only when the size changes.
    FeedFrame render(const ClockFace& face, QSize size);

private:
    FaceRenderer renderer_;
    QImage straight_;
    std::optional<ClockFace> baseFace_; // the face of the current base, its time left out
    std::uint64_t base_ = 0;
    FaceDrawing layout_;
    Footprint previous_;
    Footprint current_;
};

} // namespace tarnwick
