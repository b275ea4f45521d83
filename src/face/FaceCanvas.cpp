#include "face/FaceCanvas.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tarnwick {
namespace {

// Antialiasing reaches about a pixel beyond a shape's edge; two keep rounding to whole pixels safe.
constexpr double antialiasPad = 2;
// What the dial may draw beyond its square: the outline's stroke and its antialiasing.
constexpr double dialMargin = 4;

// The format of the image the painter draws into, so the picture is copied without conversion.
QImage::Format targetFormat(QPainter& painter)
{
    if (QPaintEngine* engine = painter.paintEngine(); engine && engine->type() == QPaintEngine::Raster)
        if (QPaintDevice* device = engine->paintDevice(); device && device->devType() == QInternal::Image)
            return static_cast<QImage*>(device)->format();
    return QImage::Format_ARGB32_Premultiplied;
}

// The union of `rects` built in one pass, in the y-x banded form QRegion keeps (bands of equal
// height, spans in a band sorted, apart and not touching, equal neighbouring bands merged). A hand
// is a run of thirty or so overlapping boxes; adding them to a QRegion one by one rebuilt the whole
// region for each box, which cost more per frame than copying the pixels it covers.
QRegion unionOf(const std::vector<QRect>& rects)
{
    thread_local std::vector<int> edges;
    thread_local std::vector<std::pair<int, int>> spans; // [left, right) in the current band
    thread_local std::vector<QRect> out;
    edges.clear();
    out.clear();
    for (const QRect& r : rects)
        if (!r.isEmpty()) {
            edges.push_back(r.top());
            edges.push_back(r.bottom() + 1);
        }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::size_t lastBand = 0; // where the last band's rectangles start in `out`
    int lastBottom = INT_MIN; // the row after the last band
    for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
        const int top = edges[k];
        const int bottom = edges[k + 1]; // exclusive
        spans.clear();
        for (const QRect& r : rects)
            if (!r.isEmpty() && r.top() <= top && r.bottom() + 1 >= bottom)
                spans.emplace_back(r.left(), r.right() + 1);
        if (spans.empty()) continue;
        std::sort(spans.begin(), spans.end());
        std::size_t merged = 0;
        for (std::size_t i = 1; i < spans.size(); ++i) {
            if (spans[i].first <= spans[merged].second)
                spans[merged].second = std::max(spans[merged].second, spans[i].second);
            else
                spans[++merged] = spans[i];
        }
        spans.resize(merged + 1);
        // A band that continues the last one with the same spans only makes it taller.
        bool same = lastBottom == top && out.size() - lastBand == spans.size();
        for (std::size_t i = 0; same && i < spans.size(); ++i)
            same = out[lastBand + i].left() == spans[i].first &&
                   out[lastBand + i].right() + 1 == spans[i].second;
        if (same) {
            for (std::size_t i = lastBand; i < out.size(); ++i)
                out[i].setBottom(bottom - 1);
        } else {
            lastBand = out.size();
            for (const auto& [left, right] : spans)
                out.emplace_back(QPoint(left, top), QPoint(right - 1, bottom - 1));
        }
        lastBottom = bottom;
    }
    QRegion region;
    if (!out.empty()) region.setRects(out.data(), int(out.size()));
    return region;
}

// Copies `area` (device pixels of the surface) from `from`, whose top left pixel is `fromAt`, to
// the top left of `to`: rows of the same format.
void copyRows(const QImage& from, QPoint fromAt, const QRect& area, QImage& to)
{
    const QPoint at = area.topLeft() - fromAt;
    for (int y = 0; y < area.height(); ++y)
        std::copy_n(reinterpret_cast<const QRgb*>(from.constScanLine(at.y() + y)) + at.x(), area.width(),
                    reinterpret_cast<QRgb*>(to.scanLine(y)));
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
    forgetShownRegions();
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
    rects_.clear();
    const QPointF origin = frame_.topLeft();
    for (const FaceBox& b : boxes_)
        rects_.push_back(QRectF(origin.x() + b.left, origin.y() + b.top, b.right - b.left, b.bottom - b.top)
                             .toAlignedRect());
    return unionOf(rects_);
}

const QRegion& FaceCanvas::shownRegion(HandPart part) const
{
    const auto i = std::size_t(part);
    if (!shownRegionKnown_[i]) {
        shownRegions_[i] = regionOf(shown_, part);
        shownRegionKnown_[i] = true;
    }
    return shownRegions_[i];
}

void FaceCanvas::forgetShownRegions()
{
    shownRegionKnown_.fill(false);
    underStale_ = true;
    shownChanged();
}

void FaceCanvas::shownChanged()
{
    // Numbered across all canvases, so a layer drawn by one is never taken for another's.
    static std::atomic<std::uint64_t> drawings = 0;
    shownVersion_ = ++drawings;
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
        forgetShownRegions();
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
        QRegion now = regionOf(candidate_, part);
        dirty += shownRegion(part).united(now);
        takePart(shown_, candidate_, part);
        shownRegions_[std::size_t(part)] = std::move(now);
        shownRegionKnown_[std::size_t(part)] = true;
        if (part == HandPart::hour || part == HandPart::minute) underStale_ = true;
        shownChanged();
    }
    if (dirty.isEmpty()) return {};
    face_ = face;
    if (!picture_.isNull()) stale_ += dirty; // a canvas only painted onto widgets keeps no picture
    return dirty;
}

QRegion FaceCanvas::devicePixels(const QRegion& logical) const
{
    if (ratio_ == 1) return logical;
    QRegion device;
    for (const QRect& r : logical)
        device += devicePixels(r);
    return device;
}

void FaceCanvas::drawBackdrop(const Backdrop& backdrop)
{
    // The images stay at a pixel ratio of 1 and are drawn in device pixels, so copying between them
    // is a plain copy of rows at any ratio; only the drawing of shapes is scaled. Only the face's
    // square is kept: the hands never leave it, and around it the owner's backdrop is painted
    // directly on the rare full repaint (a 1080p output window keeps a quarter of its pixels here).
    const QRect surface(QPoint(0, 0), surface_);
    backdropArea_ =
        hasFace_ && shown_.radius > 0
            ? frame_.adjusted(-dialMargin, -dialMargin, dialMargin, dialMargin).toAlignedRect() & surface
            : QRect();
    const QRect pixels = devicePixels(backdropArea_);
    backdropAt_ = pixels.topLeft();
    if (backdrop_.size() != pixels.size() || backdrop_.format() != format_)
        backdrop_ = pixels.isEmpty() ? QImage() : QImage(pixels.size(), format_);
    backdropValid_ = true;
    underStale_ = true;
    if (backdrop_.isNull()) return;
    backdrop_.fill(Qt::transparent);
    QPainter painter(&backdrop_);
    painter.translate(-backdropAt_);
    painter.scale(ratio_, ratio_);
    if (backdrop) backdrop(painter, QSizeF(surface_));
    painter.translate(frame_.topLeft());
    drawFaceDial(painter, shown_, text_, dialSurface_);
}

void FaceCanvas::draw(QPainter& painter, Space space, const QRegion& region, const Backdrop& backdrop)
{
    if (!backdropValid_) drawBackdrop(backdrop);
    const bool device = space == Space::device;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The kept backdrop where it covers the region...
    const QRegion kept = region.intersected(backdropArea_);
    for (const QRect& r : kept) {
        const QRect d = devicePixels(r);
        const QRect source = d.translated(-backdropAt_).intersected(backdrop_.rect());
        if (device)
            painter.drawImage(source.topLeft() + backdropAt_, backdrop_, source);
        else
            painter.drawImage(QRectF(r), backdrop_, QRectF(source));
    }
    // ...and the owner's painting around it, on a transparent start as in the backdrop image.
    const QRegion around = region.subtracted(backdropArea_);
    if (!around.isEmpty()) {
        painter.setClipRegion(device ? devicePixels(around) : around);
        painter.fillRect(device ? devicePixels(around).boundingRect() : around.boundingRect(),
                         Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (device) painter.scale(ratio_, ratio_);
        if (backdrop) backdrop(painter, QSizeF(surface_));
    }
    painter.restore();
    if (!hasFace_ || !(shown_.radius > 0)) return;

    // The region holds the bare backdrop again. A part that moved lies wholly in it (its new place
    // is in it) and is drawn whole; a part that stayed is drawn again only where the region crosses
    // it, which gives the same pixels as drawing it whole there. Qt rasterises a shape over all of
    // the area being painted whatever the clip, so an hour hand crossed near the hub by a diagonal
    // seconds hand cost as much as the seconds hand itself: where the crossings lie round the hub,
    // they start from an image of the hands kept there instead.
    std::array<QRegion, 4> hits;
    QRegion crossed;
    for (const HandPart part : handParts) {
        QRegion& hit = hits[std::size_t(part)];
        hit = shownRegion(part).intersected(region);
        if (!hit.isEmpty() && hit != shownRegion(part)) crossed += hit;
    }
    const bool composed = composable(crossed);
    for (const HandPart part : handParts) {
        const QRegion& hit = hits[std::size_t(part)];
        if (hit.isEmpty()) continue;
        const bool whole = hit == shownRegion(part);
        if (!whole && composed) continue;
        drawPart(painter, space, part, whole ? QRegion() : hit);
    }
    if (composed) drawComposed(painter, space, crossed);
}

void FaceCanvas::drawPart(QPainter& painter, Space space, HandPart part, const QRegion& clip)
{
    const bool device = space == Space::device;
    if (partColor(shown_, part).opacity < 1) {
        drawTranslucent(painter, space, part, clip.isEmpty() ? shownRegion(part) : clip);
        return;
    }
    painter.save();
    if (!clip.isEmpty()) painter.setClipRegion(device ? devicePixels(clip) : clip);
    if (device) painter.scale(ratio_, ratio_);
    painter.translate(frame_.topLeft());
    drawFacePart(painter, shown_, part);
    painter.restore();
}

namespace {

// Crossings of the hands near the hub fit in a small square; a seconds hand lying along another
// hand crosses it all the way, and is drawn clipped instead.
constexpr int composedSide = 192;

} // namespace

bool FaceCanvas::composable(const QRegion& crossed) const
{
    // Whole device pixels per logical pixel only: the copies are then plain copies of rows, as the
    // backdrop's are, and the composed pixels are the ones drawn in place.
    if (crossed.isEmpty() || ratio_ != std::floor(ratio_) || backdrop_.isNull()) return false;
    return underArea().contains(devicePixels(crossed.boundingRect()));
}

void FaceCanvas::drawComposed(QPainter& painter, Space space, const QRegion& crossed)
{
    // Round the hub, where the seconds hand crosses the others every frame, the backdrop with the
    // hour and minute hands over it is kept until one of them moves: the crossings start from it,
    // and the parts over those two are drawn again there in their order.
    if (underStale_) drawUnder();
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : crossed) {
        const QRect d = devicePixels(r);
        const QRect source = d.translated(-underAt_);
        if (space == Space::device)
            painter.drawImage(d.topLeft(), under_, source);
        else
            painter.drawImage(QRectF(r), under_, QRectF(source));
    }
    painter.restore();
    for (const HandPart part : handParts) {
        if (part == HandPart::hour || part == HandPart::minute) continue;
        const QRegion reached = shownRegion(part).intersected(crossed);
        if (!reached.isEmpty()) drawPart(painter, space, part, reached);
    }
}

QRect FaceCanvas::underArea() const
{
    // A square round the hub, within the backdrop: the seconds hand's tail and the others' meet there.
    const int side = composedSide;
    const QPoint hub(int(std::lround((frame_.x() + shown_.hub.centre.x) * ratio_)),
                     int(std::lround((frame_.y() + shown_.hub.centre.y) * ratio_)));
    return QRect(hub - QPoint(side / 2, side / 2), QSize(side, side)) & QRect(backdropAt_, backdrop_.size());
}

void FaceCanvas::drawUnder()
{
    const QRect area = underArea();
    underAt_ = area.topLeft();
    if (under_.size() != area.size() || under_.format() != format_) under_ = QImage(area.size(), format_);
    underStale_ = false;
    if (under_.isNull()) return;
    copyRows(backdrop_, backdropAt_, area, under_);
    QPainter painter(&under_);
    painter.translate(-area.topLeft());
    drawPart(painter, Space::device, HandPart::hour, QRegion());
    drawPart(painter, Space::device, HandPart::minute, QRegion());
}

// The layer a translucent part is drawn in, shared by every canvas of a thread: a part is laid
// over as soon as it is drawn, so one layer serves the preview, the output window and the feed.
struct FaceCanvas::Layer {
    std::vector<QRgb> pixels;       // storage, grown to the largest box a part has needed; zero but `used`
    QImage image;                   // over `pixels`, the size of the part's box: the part drawn opaque
    QRegion used;                   // where the image is not transparent
    std::uint64_t drawing = 0;      // the canvas's drawing the image holds a part of...
    HandPart part = HandPart::hour; // ...and which part
};

FaceCanvas::Layer& FaceCanvas::sharedLayer()
{
    thread_local Layer layer;
    return layer;
}

void FaceCanvas::drawTranslucent(QPainter& painter, Space space, HandPart part, const QRegion& where)
{
    // Qt's raster engine splits a translucent fill of many rows across its thread pool and waits
    // for the pieces: for the seconds hand every frame that costs more in waking threads than the
    // drawing. Drawn opaque into a layer of its own and laid over at its opacity, it stays on this
    // thread: an opaque fill and an untransformed image blend are never split. The layer covers
    // only the part as it lies now, and grows to the largest such box.
    const QRegion& covered = shownRegion(part);
    const QRect bounds = devicePixels(covered.boundingRect());
    if (bounds.isEmpty()) return;
    Layer& layer = sharedLayer();
    QImage& image = layer.image;
    const QPoint at = bounds.topLeft(); // the layer's top left pixel is this device pixel of the surface
    if (layer.drawing != shownVersion_ || layer.part != part) drawLayer(layer, part, bounds);
    painter.save();
    painter.setOpacity(partColor(shown_, part).opacity);
    for (const QRect& r : where) {
        const QRect d = devicePixels(r);
        const QRect source = d.translated(-at).intersected(image.rect());
        if (space == Space::device)
            painter.drawImage(source.topLeft() + at, image, source);
        else
            painter.drawImage(QRectF(r), image, QRectF(d.translated(-at)));
    }
    painter.restore();
}

void FaceCanvas::drawLayer(Layer& layer, HandPart part, const QRect& bounds)
{
    QImage& image = layer.image;
    for (const QRect& r : layer.used) {
        const QRect d = r.intersected(image.rect());
        for (int y = d.top(); y <= d.bottom(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)) + d.left(), d.width(), QRgb(0));
    }
    layer.used = QRegion();
    // The box of a turning hand changes shape from frame to frame; the storage only needs its area
    // (a hand at 45 degrees has the largest), where an image of the widest and the tallest boxes
    // would need twice that.
    if (image.size() != bounds.size()) {
        const std::size_t area = std::size_t(bounds.width()) * std::size_t(bounds.height());
        if (layer.pixels.size() < area) {
            image = QImage();
            layer.pixels.assign(area, 0);
        }
        image = QImage(reinterpret_cast<uchar*>(layer.pixels.data()), bounds.width(), bounds.height(),
                       qsizetype(bounds.width()) * 4, QImage::Format_ARGB32_Premultiplied);
    }
    const QPoint at = bounds.topLeft();
    layer.used = devicePixels(shownRegion(part)).translated(-at);
    layer.drawing = shownVersion_;
    layer.part = part;
    QPainter onLayer(&image);
    onLayer.translate(-at);
    onLayer.scale(ratio_, ratio_);
    onLayer.translate(frame_.topLeft());
    drawFacePart(onLayer, shown_, part, true);
}

const QImage& FaceCanvas::picture(const Backdrop& backdrop, QRegion* changed)
{
    const QSize pixels(int(std::ceil(surface_.width() * ratio_)), int(std::ceil(surface_.height() * ratio_)));
    if (picture_.size() != pixels || picture_.format() != format_) {
        picture_ = QImage(pixels, format_);
        stale_ = QRect(QPoint(0, 0), surface_);
    }
    if (changed) *changed = stale_;
    if (stale_.isEmpty()) return picture_;
    QPainter painter(&picture_);
    draw(painter, Space::device, stale_, backdrop);
    stale_ = QRegion();
    return picture_;
}

void FaceCanvas::paint(QPainter& painter, const QRegion& region, const Backdrop& backdrop)
{
    if (surface_.isEmpty() || region.isEmpty()) return;
    setFormat(targetFormat(painter));
    draw(painter, Space::logical, region.intersected(QRect(QPoint(0, 0), surface_)), backdrop);
}

} // namespace tarnwick
