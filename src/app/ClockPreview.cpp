#include "app/ClockPreview.h"

#include "app/AppStyle.h"
#include "app/HiddenFromAccessibility.h"
#include "face/FacePainter.h"

#include <QPaintEvent>
#include <QPainter>

#include <array>
#include <cmath>
#include <vector>

namespace tarnwick {
namespace {

// The drop shadow: black at 14 %, blurred over about 14 points, 8 points below the face.
constexpr double shadowOpacity = 0.14;
constexpr int shadowBoxRadius = 5; // three box passes approximate a Gaussian of the shadow's softness
constexpr int shadowPasses = 3;
constexpr double shadowOffsetY = 8;
constexpr int shadowPad = shadowBoxRadius * shadowPasses + 2;

// One horizontal and one vertical box-blur pass over an 8-bit alpha plane, in place. The sums are
// divided through a table of quotients (a sum never exceeds 255 times the span): the same
// results as dividing, without a division for every pixel of every pass at start-up.
void boxBlur(std::vector<int>& plane, int width, int height, int radius)
{
    std::vector<int> line(std::size_t(std::max(width, height)));
    const int span = 2 * radius + 1;
    std::vector<int> quotient(std::size_t(255 * span + 1));
    for (std::size_t sum = 0; sum < quotient.size(); ++sum)
        quotient[sum] = int(sum) / span;
    const auto mean = [&](int sum) { return quotient[std::size_t(sum)]; };
    for (int y = 0; y < height; ++y) {
        int* row = plane.data() + std::size_t(y) * std::size_t(width);
        int sum = 0;
        for (int x = -radius; x <= radius; ++x)
            sum += row[std::clamp(x, 0, width - 1)];
        for (int x = 0; x < width; ++x) {
            line[std::size_t(x)] = mean(sum);
            sum += row[std::min(x + radius + 1, width - 1)] - row[std::max(x - radius, 0)];
        }
        std::copy_n(line.begin(), width, row);
    }
    // Down the columns a row at a time, with a running sum for every column, so the plane is read
    // in the order it is laid out. Each row is written over once its sums are taken; the rows still
    // to leave the sums keep their values in a ring of radius + 1 rows.
    const std::size_t w = std::size_t(width);
    const std::size_t ringRows = std::size_t(radius) + 1;
    std::vector<int> sums(w, 0);
    std::vector<int> ring(ringRows * w);
    const auto rowAt = [&](int y) { return plane.data() + std::size_t(std::clamp(y, 0, height - 1)) * w; };
    for (int y = -radius; y <= radius; ++y) {
        const int* row = rowAt(y);
        for (std::size_t x = 0; x < w; ++x)
            sums[x] += row[x];
    }
    for (int y = 0; y < height; ++y) {
        int* row = rowAt(y);
        std::copy_n(row, w, ring.data() + std::size_t(y) % ringRows * w);
        for (std::size_t x = 0; x < w; ++x)
            row[x] = mean(sums[x]);
        if (y == height - 1) break;
        const int* entering = rowAt(y + radius + 1); // below this row: not yet written over
        const int* leaving = ring.data() + std::size_t(std::max(y - radius, 0)) % ringRows * w;
        for (std::size_t x = 0; x < w; ++x)
            sums[x] += entering[x] - leaving[x];
    }
}

} // namespace

ClockPreview::ClockPreview(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The face repeats the readout beside it; a screen reader reads the readout.
    hideFromAccessibility(this);
    setMinimumSize(1, 1);
}

void ClockPreview::setFace(const ClockFace& face)
{
    const bool first = !canvas_.hasFace();
    const ClockFace before = canvas_.face();
    const QRegion dirty = canvas_.setFace(face);
    if (dirty.isEmpty()) return;
    // The shadow follows the outline: a new shape or size repaints everything, as a new dial does.
    if (first || face.shape != before.shape || face.faceSize != before.faceSize ||
        face.squareCornerRadius != before.squareCornerRadius)
        update();
    else
        update(dirty);
}

void ClockPreview::setFaceDiameter(double diameter)
{
    if (diameter == diameter_) return;
    diameter_ = diameter;
    placeCanvas();
    update();
}

void ClockPreview::setPanelColor(const QColor& color)
{
    if (color == panel_) return;
    panel_ = color;
    canvas_.invalidateBackdrop();
    update();
}

QRectF ClockPreview::faceFrame() const
{
    return {(width() - diameter_) / 2.0, (height() - diameter_) / 2.0, diameter_, diameter_};
}

void ClockPreview::placeCanvas()
{
    canvas_.setGeometry(size(), devicePixelRatioF(), faceFrame());
}

void ClockPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCanvas();
}

void ClockPreview::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The background mixes the palette's colours: a new palette or style draws it again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        canvas_.invalidateBackdrop();
        update();
    }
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
    layoutFace(canvas_.face(), key.diameter, key.diameter, drawing);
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
    // Kept as alpha alone: drawn, it is black at that alpha, as a colour image would be, in a
    // quarter of the memory.
    std::array<uchar, 256> alphaOf{};
    for (std::size_t v = 0; v < alphaOf.size(); ++v)
        alphaOf[v] = uchar(std::lround(double(v) * shadowOpacity));
    shadow_ = QImage(side, side, QImage::Format_Alpha8);
    for (int y = 0; y < side; ++y) {
        uchar* row = shadow_.scanLine(y);
        for (int x = 0; x < side; ++x)
            row[x] = alphaOf[std::size_t(plane[std::size_t(y) * std::size_t(side) + std::size_t(x)])];
    }
    shadow_.setDevicePixelRatio(ratio);
    return shadow_;
}

void ClockPreview::paintBackdrop(QPainter& painter)
{
    painter.fillRect(rect(), backgroundColor());
    if (!canvas_.hasFace() || diameter_ < 8) return;
    const QRectF frame = faceFrame();
    const ClockFace& face = canvas_.face();
    const ShadowKey key{int(std::lround(diameter_)), face.shape, face.faceSize, face.squareCornerRadius,
                        devicePixelRatioF()};
    painter.drawImage(QPointF(frame.left() - shadowPad, frame.top() - shadowPad + shadowOffsetY),
                      shadowFor(key));
}

void ClockPreview::paintEvent(QPaintEvent* event)
{
    placeCanvas(); // the screen's pixel ratio may have changed since the last frame
    QPainter painter(this);
    canvas_.paint(painter, event->region(), [this](QPainter& p, QSizeF) { paintBackdrop(p); });
    if (!canvas_.hasFace()) return;
    if (paintedFrames_++ == 0) emit firstFramePainted();
}

} // namespace tarnwick
