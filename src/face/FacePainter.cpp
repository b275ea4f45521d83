#include "face/FacePainter.h"

#include "face/FaceCanvas.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <array>

namespace tarnwick {
namespace {

QPointF toQPoint(const FacePoint& p)
{
    return {p.x, p.y};
}

// How far along each side a continuous corner starts, as a multiple of the corner radius: the usual
// run-in of a continuous corner. A single cubic with both control points on the corner has zero
// curvature where it meets the sides, so the outline bends without the jump a circular arc has.
constexpr qreal continuousCornerReach = 1.528;

QPainterPath continuousRoundedSquare(QRectF r, qreal radius)
{
    const qreal a = std::min(continuousCornerReach * radius, r.width() / 2);
    QPainterPath path;
    path.moveTo(r.left() + a, r.top());
    path.lineTo(r.right() - a, r.top());
    path.cubicTo(r.topRight(), r.topRight(), {r.right(), r.top() + a});
    path.lineTo(r.right(), r.bottom() - a);
    path.cubicTo(r.bottomRight(), r.bottomRight(), {r.right() - a, r.bottom()});
    path.lineTo(r.left() + a, r.bottom());
    path.cubicTo(r.bottomLeft(), r.bottomLeft(), {r.left(), r.bottom() - a});
    path.lineTo(r.left(), r.top() + a);
    path.cubicTo(r.topLeft(), r.topLeft(), {r.left() + a, r.top()});
    path.closeSubpath();
    return path;
}

QPen strokePen(const FaceColor& color, double width, LineCap cap)
{
    QPen pen(toQColor(color), width, Qt::SolidLine, cap == LineCap::round ? Qt::RoundCap : Qt::FlatCap,
             Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

void strokeLine(QPainter& painter, const FaceLine& line)
{
    painter.setPen(strokePen(line.color, line.width, line.cap));
    painter.drawLine(toQPoint(line.from), toQPoint(line.to));
}

void fillDot(QPainter& painter, const FaceDot& dot)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQColor(dot.color));
    painter.drawEllipse(toQPoint(dot.centre), dot.radius, dot.radius);
}

// `top` composited over the opaque `bottom`, in gamma-encoded components as the painter blends.
FaceColor over(const FaceColor& top, const FaceColor& bottom)
{
    const double a = top.opacity;
    return {top.red * a + bottom.red * (1 - a), top.green * a + bottom.green * (1 - a),
            top.blue * a + bottom.blue * (1 - a), 1};
}

FaceLine opaqueOf(FaceLine line)
{
    line.color.opacity = 1;
    return line;
}
FaceDot opaqueOf(FaceDot dot)
{
    dot.color.opacity = 1;
    return dot;
}
FaceHand opaqueOf(FaceHand hand)
{
    hand.color.opacity = 1;
    if (hand.line) hand.line = opaqueOf(*hand.line);
    return hand;
}

void drawHand(QPainter& painter, const FaceHand& hand)
{
    if (hand.line) {
        painter.setBrush(Qt::NoBrush);
        strokeLine(painter, *hand.line);
    }
    if (hand.polygon) {
        std::array<QPointF, 5> points;
        std::transform(hand.polygon->begin(), hand.polygon->end(), points.begin(), toQPoint);
        painter.setPen(Qt::NoPen);
        painter.setBrush(toQColor(hand.color));
        painter.drawPolygon(points.data(), int(points.size()), Qt::WindingFill);
    }
}

} // namespace

QColor toQColor(const FaceColor& color)
{
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.opacity));
}

QPainterPath outlinePath(const FaceOutline& outline, qreal inset)
{
    const qreal side = std::max<qreal>(0, outline.side - 2 * inset);
    // Moving a rounded corner by d changes its radius by d; a sharp corner stays sharp (as a mitred
    // stroke's outer edge does).
    const qreal radius = outline.cornerRadius > 0 ? std::max<qreal>(0, outline.cornerRadius - inset) : 0;
    const QRectF rect(outline.centre.x - side / 2, outline.centre.y - side / 2, side, side);
    QPainterPath path;
    if (outline.shape == FaceShape::round)
        path.addEllipse(rect);
    else if (radius <= 0)
        path.addRect(rect);
    else if (outline.corners == CornerStyle::circular)
        path.addRoundedRect(rect, radius, radius);
    else
        path = continuousRoundedSquare(rect, radius);
    return path;
}

// The part of the face that stays while the clock runs: outline, marks and numerals.
void drawFaceDial(QPainter& painter, const FaceDrawing& d, TextPathCache& text, FaceSurface surface)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    const QPainterPath outline = outlinePath(d.outline);
    if (surface == FaceSurface::clear && d.outline.fill.opacity >= 1) {
        // The same pixels as below, from opaque and replacing fills only. A translucent stroke is
        // split by Qt across its fill thread pool and then waited for, which cost several
        // milliseconds a frame on a busy machine; a thin ring also rasterises slower than whole
        // shapes. Layers: the stroke's colour out to the stroke's outer edge, replacing the clear
        // surface; inside the outline, the stroke's colour as blended over the face; inside the
        // stroke's inner edge, the face.
        const qreal half = d.outline.strokeWidth / 2;
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillPath(outlinePath(d.outline, -half), toQColor(d.outline.stroke));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillPath(outline, toQColor(over(d.outline.stroke, d.outline.fill)));
        painter.fillPath(outlinePath(d.outline, half), toQColor(d.outline.fill));
    } else {
        painter.fillPath(outline, toQColor(d.outline.fill));
        painter.strokePath(outline, strokePen(d.outline.stroke, d.outline.strokeWidth, LineCap::butt));
    }

    painter.setBrush(Qt::NoBrush);
    for (const FaceLine& line : d.tickLines)
        strokeLine(painter, line);
    for (const FaceDot& dot : d.tickDots)
        fillDot(painter, dot);

    for (const FaceText& numeral : d.numerals)
        text.drawCentred(painter, QString::fromLatin1(numeral.text.data(), qsizetype(numeral.text.size())),
                         toQPoint(numeral.centre), numeral.pixelSize, toQColor(numeral.color));
    painter.restore();
}

void drawFacePart(QPainter& painter, const FaceDrawing& d, HandPart part, bool opaque)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const auto solid = [opaque](auto shape) { return opaque ? opaqueOf(shape) : shape; };
    switch (part) {
    case HandPart::hour:
        drawHand(painter, solid(d.hourHand));
        break;
    case HandPart::minute:
        drawHand(painter, solid(d.minuteHand));
        break;
    case HandPart::seconds:
        if (d.secondsHand) {
            painter.setBrush(Qt::NoBrush);
            strokeLine(painter, solid(*d.secondsHand));
        }
        break;
    case HandPart::hub:
        fillDot(painter, solid(d.hub));
        break;
    }
    painter.restore();
}

FaceColor partColor(const FaceDrawing& d, HandPart part)
{
    switch (part) {
    case HandPart::hour:
        return d.hourHand.color;
    case HandPart::minute:
        return d.minuteHand.color;
    case HandPart::seconds:
        return d.secondsHand ? d.secondsHand->color : FaceColor{};
    case HandPart::hub:
        return d.hub.color;
    }
    return {};
}

void drawFaceHands(QPainter& painter, const FaceDrawing& d)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    drawHand(painter, d.hourHand);
    drawHand(painter, d.minuteHand);
    if (d.secondsHand) {
        painter.setBrush(Qt::NoBrush);
        strokeLine(painter, *d.secondsHand);
    }
    fillDot(painter, d.hub);
    painter.restore();
}

namespace {

// The fields the dial is drawn from; the others are reset so that equal dials compare equal.
ClockFace dialOf(const ClockFace& face)
{
    ClockFace dial = face;
    dial.seconds = 0;
    dial.handColor = {};
    dial.showSecondsHand = false;
    dial.hands = HandStyle::classic;
    dial.secondsHandMotion = SecondsHandMotion::smooth;
    return dial;
}

} // namespace

bool sameDial(const ClockFace& a, const ClockFace& b)
{
    return dialOf(a) == dialOf(b);
}

void drawClockFace(QPainter& painter, const ClockFace& face, QSizeF size, TextPathCache& text,
                   FaceDrawing& scratch, FaceSurface surface)
{
    layoutFace(face, size.width(), size.height(), scratch);
    if (!(scratch.radius > 0)) return;
    drawFaceDial(painter, scratch, text, surface);
    drawFaceHands(painter, scratch);
}

void drawClockFace(QPainter& painter, const ClockFace& face, QSizeF size, FaceSurface surface)
{
    // Everything draws on the main thread; one cache serves the preview and the feed.
    static TextPathCache text;
    static FaceDrawing scratch;
    drawClockFace(painter, face, size, text, scratch, surface);
}

FaceRenderer::FaceRenderer() : canvas_(std::make_unique<FaceCanvas>(FaceSurface::clear)) {}
FaceRenderer::~FaceRenderer() = default;

const QImage& FaceRenderer::render(const ClockFace& face, QSize size)
{
    canvas_->setGeometry(size, 1, QRectF(QPointF(0, 0), QSizeF(size)));
    canvas_->setFace(face);
    // Nothing lies under the face: the canvas starts from a transparent surface.
    return canvas_->picture([](QPainter&, QSizeF) {}, &changed_);
}

} // namespace tarnwick
