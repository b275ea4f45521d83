#pragma once
// A face kept on a surface from frame to frame. Everything that stays while the clock runs under
// the hands (what the owner paints under the face, then the dial) is drawn once into a backdrop
// image covering the face's square; around it the owner's backdrop is painted directly, which
// happens only when all of the surface is repainted. A surface is brought up to date only where
// the hands were and now are: the backdrop copied back there and the hands drawn over it (round the
// hub, where the seconds hand crosses the others every frame, from a copy of the backdrop with the
// hour and minute hands already over it, kept until one of them moves). A new face whose hands
// moved less than half a device pixel changes nothing at all. A widget has that done on its own
// surface (its backing store already keeps the rest); the face feed asks for a picture, an image
// of the whole surface kept by the canvas. Used by the window's preview, the output window and the
// face feed, so all three draw the same pixels.
#include "face/ClockFace.h"
#include "face/FaceGeometry.h"
#include "face/FacePainter.h"
#include "face/TextPathCache.h"

#include <QImage>
#include <QRectF>
#include <QRegion>
#include <QSize>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

namespace tarnwick {

class FaceCanvas {
public:
    // Paints what lies under the face onto a surface of this logical size (the backdrop image
    // starts transparent).
    using Backdrop = std::function<void(QPainter& painter, QSizeF surface)>;

    // Hands that moved less than this many device pixels are not drawn again.
    static constexpr double visibleMovement = 0.5;

    // `dial` says how the dial is laid onto the backdrop: `clear` when nothing is painted under it.
    explicit FaceCanvas(FaceSurface dial = FaceSurface::shared);

    // The surface's logical size, its device pixel ratio, and the square the face is laid out in.
    // A change means the whole surface is painted afresh: the owner repaints all of it.
    void setGeometry(QSize surface, qreal devicePixelRatio, QRectF faceFrame);
    // The pixel format of the images (the target's, so copying to it is a plain copy of rows).
    void setFormat(QImage::Format format);
    // What the owner paints under the face changed (a colour): the backdrop is drawn again on the
    // next paint. The owner repaints the whole surface.
    void invalidateBackdrop();

    // Takes `face` for the next paint and returns the part of the surface (logical coordinates) that
    // must be repainted for it: all of it for the first face or a new dial, the hands' old and new
    // places when they moved visibly, nothing otherwise (the face is then not taken).
    QRegion setFace(const ClockFace& face);

    // The surface as it should look now (device pixels), brought up to date first. `changed`, when
    // given, receives the part of the surface (logical) this brought up to date: outside it the
    // picture is what it was.
    const QImage& picture(const Backdrop& backdrop, QRegion* changed = nullptr);
    // Paints `region` of the surface as it should look now through `painter` (set up on the
    // surface, logical coordinates), replacing what was there. The backdrop takes the format of an
    // image target.
    void paint(QPainter& painter, const QRegion& region, const Backdrop& backdrop);

    bool hasFace() const { return hasFace_; }
    // The face as last taken, and the drawing shown, in the face frame's coordinates. Each hand is
    // drawn where it was when it last moved visibly, so a hand may lag the face by less than half a
    // device pixel.
    const ClockFace& face() const { return face_; }
    const FaceDrawing& drawing() const { return shown_; }
    QRectF faceFrame() const { return frame_; }

private:
    // How a painter is set up: on the surface in logical coordinates, or on an image of the
    // surface's device pixels at a ratio of 1 (the picture).
    enum class Space { logical, device };

    QRegion regionOf(const FaceDrawing& drawing, HandPart part) const;
    // regionOf(shown_, part), kept until that part of shown_ changes.
    const QRegion& shownRegion(HandPart part) const;
    void forgetShownRegions();
    QRect devicePixels(const QRect& logical) const;
    QRegion devicePixels(const QRegion& logical) const;
    void drawBackdrop(const Backdrop& backdrop);
    void draw(QPainter& painter, Space space, const QRegion& region, const Backdrop& backdrop);
    // Draws `part` whole, or only within `clip` when one is given.
    void drawPart(QPainter& painter, Space space, HandPart part, const QRegion& clip);
    void drawTranslucent(QPainter& painter, Space space, HandPart part, const QRegion& where);
    struct Layer;
    static Layer& sharedLayer();
    void drawLayer(Layer& layer, HandPart part, const QRect& bounds);
    // Whether `crossed` lies in the image kept round the hub, and is drawn from it.
    bool composable(const QRegion& crossed) const;
    void drawComposed(QPainter& painter, Space space, const QRegion& crossed);
    // Where the backdrop is kept with the hour and minute hands over it (device pixels).
    QRect underArea() const;
    void drawUnder();
    void shownChanged();

    FaceSurface dialSurface_;
    QSize surface_;
    qreal ratio_ = 1;
    QRectF frame_;
    ClockFace face_;
    bool hasFace_ = false;
    FaceDrawing shown_;     // the face as last taken, laid out in the frame
    FaceDrawing candidate_; // scratch for the next face
    QImage::Format format_ = QImage::Format_ARGB32_Premultiplied;
    QImage backdrop_;    // device pixels of backdropArea_: the owner's backdrop with the dial over it
    QRect backdropArea_; // the face's square and a margin, within the surface (logical)
    QPoint backdropAt_;  // the device pixel of the surface at backdrop_'s top left
    bool backdropValid_ = false;
    QImage under_;   // device pixels of a square round the hub: the backdrop, the hour and minute hands
    QPoint underAt_; // the device pixel of the surface at under_'s top left
    bool underStale_ = true;
    QImage picture_; // device pixels: the whole surface with the hands of shown_ (picture() only)
    QRegion stale_;  // where the picture is not yet what shown_ draws (logical)
    TextPathCache text_;
    mutable std::vector<FaceBox> boxes_;
    mutable std::vector<QRect> rects_;            // scratch for regionOf
    mutable std::array<QRegion, 4> shownRegions_; // by HandPart
    mutable std::array<bool, 4> shownRegionKnown_{};
    std::uint64_t shownVersion_ = 0; // changes with anything drawing() or the geometry changes
};

} // namespace tarnwick
