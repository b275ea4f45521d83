#include "face/FaceCanvas.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tarnwick {
namespace {

// Antialiasing reaches about a pixel beyond a shape's edge; two keep rounding to whole pixels safe.
constexpr double antialiasPad = 2;

// The format of the image the painter draws into, so the picture is copied without conversion.
QImage::Format targetFormat(QPainter& painter)
{
    if (QPaintEngine* engine = painter.paintEngine(); engine && engine->type() == QPaintEngine::Raster)
        if (QPaintDevice* device = engine->paintDevice(); device && device->devType() == QInternal::Image)
            return static_cast<QImage*>(device)->format();
    return QImage::Format_ARGB32_Premultiplied;
}

} // namespace

FaceCanvas::FaceCanvas(FaceSurface dial) : dialSurface_(dial) {}

void FaceCanvas::setGeometry(QSize surface, qreal devicePixelRatio, QRectF faceFrame)
{
    if (surface == surface_ && devicePixelRatio == ratio_ && faceFrame == frame_) return;
    surface_ = surface;
    ratio_ = devicePixelRatio > 0 ? devicePixelRatio : 1;
    frame_ = faceFrame;
    if (hasFace_) layoutFace(face_, frame_.width(), frame_.height(), shown_);
    invalidateBackdrop();
}

void FaceCanvas::setFormat(QImage::Format format)
{
    if (format == format_) return;
    format_ = format;
    invalidateBackdrop();
}

void FaceCanvas::invalidateBackdrop()
{
    backdropValid_ = false;
    stale_ = QRect(QPoint(0, 0), surface_);
}

QRegion FaceCanvas::regionOf(const FaceDrawing& drawing, HandPart part) const
{
    boxes_.clear();
    partBoxes(drawing, part, antialiasPad, boxes_);
    return regionOfBoxes();
}

QRegion FaceCanvas::regionOfBoxes() const
{
    QRegion region;
    const QPointF origin = frame_.topLeft();
    for (const FaceBox& b : boxes_)
        region += QRectF(origin.x() + b.left, origin.y() + b.top, b.right - b.left, b.bottom - b.top)
                      .toAlignedRect();
    return region;
}

QRect FaceCanvas::devicePixels(const QRect& logical) const
{
    if (ratio_ == 1) return logical;
    return QRectF(logical.x() * ratio_, logical.y() * ratio_, logical.width() * ratio_,
                  logical.height() * ratio_)
        .toAlignedRect();
}

QRegion FaceCanvas::setFace(const ClockFace& face)
{
    const QRegion everything(QRect(QPoint(0, 0), surface_));
    if (!hasFace_ || !sameDial(face, face_)) {
        hasFace_ = true;
        face_ = face;
        layoutFace(face_, frame_.width(), frame_.height(), shown_);
        invalidateBackdrop();
        return everything;
    }
    if (face == face_) return {};
    layoutFace(face, frame_.width(), frame_.height(), candidate_);
    // Each part on its own: at 1× only the seconds hand moves visibly most frames, and the hour hand
    // stays where it was drawn until it has moved half a pixel too.
    QRegion dirty;
    for (const HandPart part : handParts) {
        if (!(partMovement(shown_, candidate_, part) * ratio_ >= visibleMovement)) continue;
        dirty += regionOf(shown_, part);
        dirty += regionOf(candidate_, part);
        takePart(shown_, candidate_, part);
    }
    if (dirty.isEmpty()) return {};
    face_ = face;
    stale_ += dirty;
    return dirty;
}

void FaceCanvas::drawBackdrop(const Backdrop& backdrop)
{
    // The images stay at a pixel ratio of 1 and are drawn in device pixels, so copying between them
    // is a plain copy of rows at any ratio; only the drawing of shapes is scaled.
    const QSize pixels(int(std::ceil(surface_.width() * ratio_)), int(std::ceil(surface_.height() * ratio_)));
    if (backdrop_.size() != pixels || backdrop_.format() != format_) backdrop_ = QImage(pixels, format_);
    backdrop_.fill(Qt::transparent);
    QPainter painter(&backdrop_);
    painter.scale(ratio_, ratio_);
    if (backdrop) backdrop(painter, QSizeF(surface_));
    if (hasFace_ && shown_.radius > 0) {
        painter.translate(frame_.topLeft());
        drawFaceDial(painter, shown_, text_, dialSurface_);
    }
    backdropValid_ = true;
}

void FaceCanvas::drawTranslucent(QPainter& picture, HandPart part, const QRegion& where)
{
    // Qt's raster engine splits a translucent fill of many rows across its thread pool and waits
    // for the pieces: for the seconds hand every frame that costs more in waking threads than the
    // drawing. Drawn opaque into a layer of its own and laid over the picture at its opacity, it
    // stays on this thread: an opaque fill and an untransformed image blend are never split.
    if (layer_.size() != picture_.size() || layer_.format() != QImage::Format_ARGB32_Premultiplied) {
        layer_ = QImage(picture_.size(), QImage::Format_ARGB32_Premultiplied);
        layer_.fill(Qt::transparent);
        layerUsed_ = QRegion();
    }
    for (const QRect& r : layerUsed_) {
        const QRect d = devicePixels(r).intersected(layer_.rect());
        for (int y = d.top(); y <= d.bottom(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(layer_.scanLine(y)) + d.left(), d.width(), QRgb(0));
    }
    layerUsed_ = regionOf(shown_, part);
    {
        QPainter layer(&layer_);
        layer.scale(ratio_, ratio_);
        layer.translate(frame_.topLeft());
        drawFacePart(layer, shown_, part, true);
    }
    picture.save();
    picture.setOpacity(partColor(shown_, part).opacity);
    for (const QRect& r : where) {
        const QRect d = devicePixels(r).intersected(layer_.rect());
        picture.drawImage(d.topLeft(), layer_, d);
    }
    picture.restore();
}

const QImage& FaceCanvas::picture(const Backdrop& backdrop)
{
    if (!backdropValid_) drawBackdrop(backdrop);
    if (picture_.size() != backdrop_.size() || picture_.format() != backdrop_.format()) {
        picture_ = QImage(backdrop_.size(), backdrop_.format());
        stale_ = QRect(QPoint(0, 0), surface_);
    }
    if (stale_.isEmpty()) return picture_;

    QPainter painter(&picture_);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : stale_) {
        const QRect d = devicePixels(r).intersected(picture_.rect());
        painter.drawImage(d.topLeft(), backdrop_, d);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (hasFace_ && shown_.radius > 0) {
        // The stale part holds the bare backdrop again. A part that moved lies wholly in it (its new
        // place is stale) and is drawn whole; a part that stayed is drawn again only where the stale
        // part crosses it, clipped there, which gives the same pixels as drawing it whole.
        for (const HandPart part : handParts) {
            const QRegion where = regionOf(shown_, part);
            const QRegion hit = where.intersected(stale_);
            if (hit.isEmpty()) continue;
            if (partColor(shown_, part).opacity < 1) {
                drawTranslucent(painter, part, hit);
                continue;
            }
            painter.save();
            if (hit != where) {
                QRegion device;
                for (const QRect& r : hit)
                    device += devicePixels(r);
                painter.setClipRegion(device);
            }
            painter.scale(ratio_, ratio_);
            painter.translate(frame_.topLeft());
            drawFacePart(painter, shown_, part);
            painter.restore();
        }
    }
    stale_ = QRegion();
    return picture_;
}

void FaceCanvas::paint(QPainter& painter, const QRegion& region, const Backdrop& backdrop)
{
    if (surface_.isEmpty() || region.isEmpty()) return;
    setFormat(targetFormat(painter));
    const QImage& shown = picture(backdrop);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : region)
        painter.drawImage(QRectF(r), shown, QRectF(devicePixels(r)));
    painter.restore();
}

} // namespace tarnwick
