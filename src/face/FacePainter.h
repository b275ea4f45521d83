#pragma once
// Draws a ClockFace with QPainter: the one drawing used by the window's preview and by the face feed.
// Antialiased, blended in gamma-encoded sRGB (QPainter's own blending on 8-bit surfaces), and touching
// nothing outside the face, so a transparent surface stays transparent there.
#include "face/ClockFace.h"
#include "face/FaceGeometry.h"
#include "face/TextPathCache.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QSizeF>

#include <memory>
#include <optional>

class QPainter;

namespace tarnwick {

class FaceCanvas;

QColor toQColor(const FaceColor& color);

// The face outline: a circle, or a square whose corners are circular arcs (`CornerStyle::circular`)
// or a smooth curve that eases into the sides without a jump in curvature (`continuous`); `inset`
// moves it inwards by that distance.
QPainterPath outlinePath(const FaceOutline& outline, qreal inset = 0);

// What lies under the face. `clear`: the target is transparent wherever the face does not draw
// (a freshly cleared image), which lets the outline be drawn with opaque fills only. `shared`: the
// target may hold anything (a window with its background), so everything blends over it.
enum class FaceSurface { shared, clear };

// Draws `face` laid out on a surface of `size` into `painter`, which the caller has set up (target,
// transform). Turns antialiasing on for its own drawing and restores the painter's state.
void drawClockFace(QPainter& painter, const ClockFace& face, QSizeF size,
                   FaceSurface surface = FaceSurface::shared);
// The same with caller-owned caches, for callers that keep them between frames.
void drawClockFace(QPainter& painter, const ClockFace& face, QSizeF size, TextPathCache& text,
                   FaceDrawing& scratch, FaceSurface surface = FaceSurface::shared);

// The two layers of a face, for callers that keep the dial between frames. The dial (outline, marks
// and numerals) changes only with the settings; the hands and the hub change with the time and are
// drawn over it. Both turn antialiasing on and restore the painter's state.
void drawFaceDial(QPainter& painter, const FaceDrawing& drawing, TextPathCache& text,
                  FaceSurface surface = FaceSurface::shared);
void drawFaceHands(QPainter& painter, const FaceDrawing& drawing);
// One of the parts drawFaceHands draws, alone (nothing for a seconds hand that is not shown);
// `opaque` draws it at full opacity whatever its colour's opacity.
void drawFacePart(QPainter& painter, const FaceDrawing& drawing, HandPart part, bool opaque = false);
// The colour a part is drawn in (its opacity included).
FaceColor partColor(const FaceDrawing& drawing, HandPart part);
// Whether two faces have the same dial: they differ at most in the time and the hands' settings.
bool sameDial(const ClockFace& a, const ClockFace& b);

// Renders faces into one reused image (ARGB32_Premultiplied, transparent around the face), with the
// same pixels as drawClockFace on a cleared image. The dial is drawn once per change of settings and
// each frame redraws only where the hands were and are; a frame whose hands moved less than half a
// pixel leaves the image as it was. Like all drawing with fonts, it needs a QGuiApplication first.
class FaceRenderer {
public:
    FaceRenderer();
    ~FaceRenderer();
    FaceRenderer(const FaceRenderer&) = delete;
    FaceRenderer& operator=(const FaceRenderer&) = delete;

    const QImage& render(const ClockFace& face, QSize size);
    // The part of the image the last render changed; outside it the image is as it was before.
    const QRegion& changed() const { return changed_; }

private:
    std::unique_ptr<FaceCanvas> canvas_;
    QRegion changed_;
};

} // namespace tarnwick
