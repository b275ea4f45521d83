#include "face/FaceCanvas.h"

#include <QPainter>

#include <cmath>

namespace tarnwick {
namespace {

// Antialiasing reaches about a pixel beyond a shape's edge; two keep rounding to whole pixels safe.
constexpr double antialiasPad = 2;

} // namespace

FaceCanvas::FaceCanvas(FaceSurface dial) : dialSurface_(dial) {}

void FaceCanvas::setGeometry(QSize surface, qreal devicePixelRatio, QRectF faceFrame)
{
    if (surface == surface_ && devicePixelRatio == ratio_ && faceFrame == frame_) return;
    surface_ = surface;
    ratio_ = devicePixelRatio > 0 ? devicePixelRatio : 1;
    frame_ = faceFrame;
    backdropValid_ = false;
    if (hasFace_) layoutFace(face_, frame_.width(), frame_.height(), shown_);
}

void FaceCanvas::invalidateBackdrop()
{
    backdropValid_ = false;
}

QRegion FaceCanvas::regionOf(const FaceDrawing& drawing) const
{
    boxes_.clear();
    handBoxes(drawing, antialiasPad, boxes_);
    QRegion region;
    const QPointF origin = frame_.topLeft();
    for (const FaceBox& b : boxes_)
        region += QRectF(origin.x() + b.left, origin.y() + b.top, b.right - b.left, b.bottom - b.top)
                      .toAlignedRect();
    return region;
}

QRegion FaceCanvas::setFace(const ClockFace& face)
{
    const QRegion everything(QRect(QPoint(0, 0), surface_));
    if (!hasFace_ || !sameDial(face, face_)) {
        hasFace_ = true;
        face_ = face;
        layoutFace(face_, frame_.width(), frame_.height(), shown_);
        backdropValid_ = false;
        return everything;
    }
    if (face == face_) return {};
    layoutFace(face, frame_.width(), frame_.height(), candidate_);
    if (!(handsMovement(shown_, candidate_) * ratio_ >= visibleMovement)) return {};
    QRegion dirty = regionOf(shown_);
    dirty += regionOf(candidate_);
    std::swap(shown_, candidate_);
    face_ = face;
    return dirty;
}

void FaceCanvas::drawBackdrop(const Backdrop& backdrop)
{
    const QSize pixels(int(std::ceil(surface_.width() * ratio_)), int(std::ceil(surface_.height() * ratio_)));
    if (backdrop_.size() != pixels || backdrop_.format() != QImage::Format_ARGB32_Premultiplied)
        backdrop_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    backdrop_.setDevicePixelRatio(ratio_);
    backdrop_.fill(Qt::transparent);
    QPainter painter(&backdrop_);
    if (backdrop) backdrop(painter, QSizeF(surface_));
    if (hasFace_ && shown_.radius > 0) {
        painter.translate(frame_.topLeft());
        drawFaceDial(painter, shown_, text_, dialSurface_);
    }
    backdropValid_ = true;
}

void FaceCanvas::paint(QPainter& painter, const QRegion& region, const Backdrop& backdrop)
{
    if (surface_.isEmpty() || region.isEmpty()) return;
    if (!backdropValid_) drawBackdrop(backdrop);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : region) {
        const QRectF source(r.x() * ratio_, r.y() * ratio_, r.width() * ratio_, r.height() * ratio_);
        painter.drawImage(QRectF(r), backdrop_, source);
    }
    painter.restore();
    if (!hasFace_ || !(shown_.radius > 0)) return;
    const QRegion hands = region.intersected(regionOf(shown_));
    if (hands.isEmpty()) return;
    painter.save();
    painter.setClipRegion(hands, Qt::IntersectClip);
    painter.translate(frame_.topLeft());
    drawFaceHands(painter, shown_);
    painter.restore();
}

} // namespace tarnwick
