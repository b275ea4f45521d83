#include "app/ClockPreview.h"

#include "app/AppStyle.h"
#include "face/FacePainter.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <limits>
#include <vector>

namespace tarnwick {
namespace {

// The drop shadow: black at 14 %, blurred over about 14 points, 8 points below the face.
constexpr double shadowOpacity = 0.14;
constexpr int shadowBoxRadius = 5; // three box passes approximate a Gaussian of the shadow's softness
constexpr int shadowPasses = 3;
constexpr double shadowOffsetY = 8;
constexpr int shadowPad = shadowBoxRadius * shadowPasses + 2;

// One horizontal and one vertical box-blur pass over an 8-bit alpha plane, in place.
void boxBlur(std::vector<int>& plane, int width, int height, int radius)
{
    std::vector<int> line(std::size_t(std::max(width, height)));
    const int span = 2 * radius + 1;
    for (int y = 0; y < height; ++y) {
        int* row = plane.data() + std::size_t(y) * std::size_t(width);
        int sum = 0;
        for (int x = -radius; x <= radius; ++x)
            sum += row[std::clamp(x, 0, width - 1)];
        for (int x = 0; x < width; ++x) {
            line[std::size_t(x)] = sum / span;
            sum += row[std::min(x + radius + 1, width - 1)] - row[std::max(x - radius, 0)];
        }
        std::copy_n(line.begin(), width, row);
    }
    for (int x = 0; x < width; ++x) {
        auto at = [&](int y) -> int& { return plane[std::size_t(y) * std::size_t(width) + std::size_t(x)]; };
        int sum = 0;
        for (int y = -radius; y <= radius; ++y)
            sum += at(std::clamp(y, 0, height - 1));
        for (int y = 0; y < height; ++y) {
            line[std::size_t(y)] = sum / span;
            sum += at(std::min(y + radius + 1, height - 1)) - at(std::max(y - radius, 0));
        }
        for (int y = 0; y < height; ++y)
            at(y) = line[std::size_t(y)];
    }
}

} // namespace

ClockPreview::ClockPreview(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Clock face preview"));
    setMinimumSize(1, 1);
}

namespace {

double distance(FacePoint a, FacePoint b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// How far the drawing of a hand moved, or infinity when its kind or look changed.
double moved(const FaceHand& a, const FaceHand& b)
{
    if (a.polygon.has_value() != b.polygon.has_value() || a.line.has_value() != b.line.has_value() ||
        !(a.color == b.color))
        return std::numeric_limits<double>::infinity();
    double most = 0;
    if (a.polygon)
        for (std::size_t i = 0; i < a.polygon->size(); ++i)
            most = std::max(most, distance((*a.polygon)[i], (*b.polygon)[i]));
    if (a.line) {
        if (a.line->width != b.line->width) return std::numeric_limits<double>::infinity();
        most = std::max({most, distance(a.line->from, b.line->from), distance(a.line->to, b.line->to)});
    }
    return most;
}

double moved(const std::optional<FaceLine>& a, const std::optional<FaceLine>& b)
{
    if (a.has_value() != b.has_value()) return std::numeric_limits<double>::infinity();
    if (!a) return 0;
    if (a->width != b->width || !(a->color == b->color)) return std::numeric_limits<double>::infinity();
    return std::max(distance(a->from, b->from), distance(a->to, b->to));
}

// Below this many device pixels of hand movement the repaint is skipped: at 1× the smooth seconds
// hand then moves in steps under a pixel at about 30 frames a second instead of 60, and a face
// without a seconds hand repaints about once a second.
constexpr double visibleMovement = 0.5;

} // namespace

bool ClockPreview::handsMovedVisibly(const ClockFace& next)
{
    layoutFace(next, diameter_, diameter_, candidate_);
    if (!paintedValid_) return true;
    const double most = std::max({moved(painted_.hourHand, candidate_.hourHand),
                                  moved(painted_.minuteHand, candidate_.minuteHand),
                                  moved(painted_.secondsHand, candidate_.secondsHand)});
    return most * devicePixelRatioF() >= visibleMovement;
}

void ClockPreview::setFace(const ClockFace& face)
{
    if (hasFace_ && face == face_) return;
    // Only the time moved: repaint when the hands visibly did.
    ClockFace sameTime = face;
    sameTime.seconds = face_.seconds;
    if (hasFace_ && sameTime == face_ && !handsMovedVisibly(face)) return;
    const bool shapeChanged = !hasFace_ || face.shape != face_.shape || face.faceSize != face_.faceSize ||
                              face.squareCornerRadius != face_.squareCornerRadius;
    face_ = face;
    hasFace_ = true;
    if (shapeChanged)
        update(); // the shadow moves with the outline
    else
        update(faceFrame().toAlignedRect().adjusted(-1, -1, 1, 1));
}

void ClockPreview::setFaceDiameter(double diameter)
{
    if (diameter == diameter_) return;
    diameter_ = diameter;
    paintedValid_ = false;
    update();
}

void ClockPreview::setPanelColor(const QColor& color)
{
    if (color == panel_) return;
    panel_ = color;
    update();
}

QRectF ClockPreview::faceFrame() const
{
    return {(width() - diameter_) / 2.0, (height() - diameter_) / 2.0, diameter_, diameter_};
}

QColor ClockPreview::backgroundColor() const
{
    // The window colour with the secondary text colour laid over it at 7 %, then the panel
    // colour (if the operator picked one) over that.
    const QColor window = palette().color(QPalette::Window);
    const QColor tint = style::secondaryText(this);
    auto mix = [](const QColor& under, const QColor& over, double a) {
        return QColor::fromRgbF(float(under.redF() * (1 - a) + over.redF() * a),
                                float(under.greenF() * (1 - a) + over.greenF() * a),
                                float(under.blueF() * (1 - a) + over.blueF() * a));
    };
    QColor base = mix(window, tint, 0.07);
    if (panel_.alpha() > 0) base = mix(base, panel_, panel_.alphaF());
    return base;
}

const QImage& ClockPreview::shadowFor(const ShadowKey& key)
{
    if (key == shadowKey_ && !shadow_.isNull()) return shadow_;
    shadowKey_ = key;
    const double ratio = key.pixelRatio;
    const int side = int(std::ceil((key.diameter + 2 * shadowPad) * ratio));
    // The silhouette is the face's own outline at this size, so square and smaller faces cast
    // the matching shadow.
    FaceDrawing drawing;
    layoutFace(face_, key.diameter, key.diameter, drawing);
    QImage silhouette(side, side, QImage::Format_Alpha8);
    silhouette.fill(0);
    {
        QPainter painter(&silhouette);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.translate(shadowPad, shadowPad);
        painter.fillPath(outlinePath(drawing.outline), Qt::black);
    }
    std::vector<int> plane(std::size_t(side) * std::size_t(side));
    for (int y = 0; y < side; ++y) {
        const uchar* row = silhouette.constScanLine(y);
        for (int x = 0; x < side; ++x)
            plane[std::size_t(y) * std::size_t(side) + std::size_t(x)] = row[x];
    }
    const int radius = std::max(1, int(std::lround(shadowBoxRadius * ratio)));
    for (int pass = 0; pass < shadowPasses; ++pass)
        boxBlur(plane, side, side, radius);
    shadow_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow_.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int alpha =
                int(std::lround(plane[std::size_t(y) * std::size_t(side) + std::size_t(x)] * shadowOpacity));
            row[x] = qRgba(0, 0, 0, alpha);
        }
    }
    shadow_.setDevicePixelRatio(ratio);
    return shadow_;
}

void ClockPreview::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), backgroundColor());
    if (!hasFace_) return;
    const QRectF frame = faceFrame();
    const ShadowKey key{int(std::lround(diameter_)), face_.shape, face_.faceSize, face_.squareCornerRadius,
                        devicePixelRatioF()};
    if (diameter_ >= 8) {
        const QImage& shadow = shadowFor(key);
        painter.drawImage(QPointF(frame.left() - shadowPad, frame.top() - shadowPad + shadowOffsetY), shadow);
    }
    painter.save();
    painter.translate(frame.topLeft());
    drawClockFace(painter, face_, frame.size(), text_, scratch_);
    painter.restore();
    layoutFace(face_, diameter_, diameter_, painted_);
    paintedValid_ = true;
    if (paintedFrames_++ == 0) emit firstFramePainted();
}

} // namespace tarnwick
