#include "feeds/FaceFeedFrame.h"

#include "feeds/FrameCopy.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

// Antialiasing reaches a pixel beyond the exact outline; one more keeps rounding on the safe side.
constexpr double antialiasMargin = 2;
// Rows per band: narrow enough to follow a slanted hand, wide enough to keep the list short.
constexpr int bandRows = 16;

struct Shape {
    std::array<FacePoint, 5> points{};
    int count = 0;
    double margin = 0; // how far the drawing may reach beyond the segments between the points
};

// The least and greatest x of the shape's outline between rows `top` and `bottom` (inclusive
// edges): along each edge x changes linearly with y, so the extremes lie at the edge's ends
// clipped to the band.
bool spanInBand(const Shape& shape, double top, double bottom, double& left, double& right)
{
    left = std::numeric_limits<double>::infinity();
    right = -left;
    const auto take = [&](double x) {
        left = std::min(left, x);
        right = std::max(right, x);
    };
    for (int i = 0; i < shape.count; ++i) {
        const FacePoint a = shape.points[i];
        const FacePoint b = shape.points[(i + 1) % shape.count];
        const double lo = std::max(top, std::min(a.y, b.y));
        const double hi = std::min(bottom, std::max(a.y, b.y));
        if (lo > hi) continue;
        if (a.y == b.y) {
            take(a.x);
            take(b.x);
            continue;
        }
        const auto xAt = [&](double y) { return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y); };
        take(xAt(lo));
        take(xAt(hi));
    }
    return left <= right;
}

} // namespace

void FaceFeedFrame::Footprint::add(const QRect& rect)
{
    if (rect.isEmpty()) return;
    if (count_ == rects_.size()) {
        // Out of room: widen the last band to cover this one too (still a superset).
        rects_[count_ - 1] |= rect;
        return;
    }
    rects_[count_++] = rect;
}

void FaceFeedFrame::Footprint::addHands(const FaceDrawing& d, const QRect& bounds)
{
    std::array<Shape, 6> shapes{};
    int n = 0;
    const auto addLine = [&](const FaceLine& line) {
        shapes[n++] = Shape{{line.from, line.to}, 2, line.width / 2 + antialiasMargin};
    };
    for (const FaceHand* hand : {&d.hourHand, &d.minuteHand}) {
        if (hand->polygon) shapes[n++] = Shape{*hand->polygon, 5, antialiasMargin};
        if (hand->line) addLine(*hand->line);
    }
    if (d.secondsHand) addLine(*d.secondsHand);
    shapes[n++] = Shape{{d.hub.centre}, 1, d.hub.radius + antialiasMargin};

    for (int s = 0; s < n; ++s) {
        Shape& shape = shapes[s];
        if (shape.count == 1) shape.points[shape.count++] = shape.points[0]; // a dot: a zero-length edge
        double top = std::numeric_limits<double>::infinity(), bottom = -top;
        for (int i = 0; i < shape.count; ++i) {
            top = std::min(top, shape.points[i].y);
            bottom = std::max(bottom, shape.points[i].y);
        }
        if (!std::isfinite(top) || !std::isfinite(bottom)) continue;
        const int firstRow = std::max(bounds.top(), static_cast<int>(std::floor(top - shape.margin)));
        const int lastRow = std::min(bounds.bottom(), static_cast<int>(std::ceil(bottom + shape.margin)));
        for (int band = firstRow - firstRow % bandRows; band <= lastRow; band += bandRows) {
            double left = 0, right = 0;
            // The outline anywhere within `margin` of the band's rows may touch it.
            if (!spanInBand(shape, band - shape.margin, band + bandRows + shape.margin, left, right))
                continue;
            const int x0 = static_cast<int>(std::floor(left - shape.margin));
            const int x1 = static_cast<int>(std::ceil(right + shape.margin));
            add(QRect(QPoint(x0, band), QPoint(x1, band + bandRows - 1)) & bounds);
        }
    }
}

FeedFrame FaceFeedFrame::render(const ClockFace& face, QSize size)
{
    const QImage& drawn = renderer_.render(face, size);
    ClockFace timeless = face;
    timeless.seconds = 0;
    current_.clear();
    layoutFace(face, size.width(), size.height(), layout_);
    if (layout_.radius > 0) current_.addHands(layout_, drawn.rect());

    if (straight_.size() != drawn.size() || baseFace_ != timeless) {
        if (straight_.size() != drawn.size()) straight_ = QImage(drawn.size(), QImage::Format_ARGB32);
        const QRect whole = drawn.rect();
        unpremultiplyRects(drawn, {&whole, 1}, straight_);
        baseFace_ = timeless;
        base_ = newFrameBase();
    } else {
        // Only what the renderer drew again: a hand that did not move visibly was not redrawn.
        const QRegion& changed = renderer_.changed();
        unpremultiplyRects(drawn, {changed.begin(), changed.end()}, straight_);
    }
    std::swap(previous_, current_);
    return FeedFrame{&straight_, base_, previous_.rects()};
}

} // namespace tarnwick
