// The face kept between frames: repainting only where the hands were and are gives, frame after
// frame, exactly the picture a fresh drawing of the same face gives, and a move of less than half a
// device pixel repaints nothing.
#include "face/FaceAppearance.h"
#include "face/FaceCanvas.h"
#include "face/FacePainter.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <numbers>

namespace tarnwick {
namespace {

ClockFace fullFace(double seconds)
{
    FaceAppearance a;
    a.faceColor = "0.95,0.88,0.71";
    a.hands = HandStyle::classic;
    a.ticks = TickStyle::all;
    a.numerals = NumeralStyle::arabic;
    a.showSecondsHand = true;
    a.faceSize = 90;
    return clockFace(a, seconds, 1);
}

const FaceCanvas::Backdrop slate = [](QPainter& p, QSizeF area) {
    p.fillRect(QRectF(QPointF(0, 0), area), QColor(40, 60, 80));
};

// The largest difference of any channel of any pixel.
int maxDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format()) return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            most = std::max({most, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                             std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
    }
    return most;
}

// `drawing` painted whole, the plain way: the backdrop, the dial, the hands, all at once.
QImage drawnWhole(const FaceDrawing& drawing, QSize size, qreal ratio, QRectF frame)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(ratio, ratio);
    slate(painter, QSizeF(size));
    painter.translate(frame.topLeft());
    TextPathCache text;
    drawFaceDial(painter, drawing, text);
    drawFaceHands(painter, drawing);
    painter.end();
    image.setDevicePixelRatio(ratio);
    return image;
}

// A target for a surface of `size`: whatever is never painted stays magenta.
QImage unpainted(QSize size, qreal ratio)
{
    QImage target(size * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::magenta);
    return target;
}

TEST(FaceCanvas, RepaintingWhatMovedGivesTheSamePictureAsDrawingAfresh)
{
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(::testing::Message() << "pixel ratio " << ratio);
        const QSize size(420, 360);
        const QRectF frame(30, 20, 320, 320);
        FaceCanvas canvas;
        canvas.setGeometry(size, ratio, frame);
        QImage target = unpainted(size, ratio);

        // From 00:00:05 in sixtieths of a second, then larger steps, a new hand style and colour.
        double seconds = 5;
        std::vector<ClockFace> faces;
        for (int i = 0; i < 12; ++i)
            faces.push_back(fullFace(seconds += 1.0 / 60));
        for (const double step : {0.1, 1.5, 61.0, 3600.0})
            faces.push_back(fullFace(seconds += step));
        ClockFace baton = faces.back();
        baton.hands = HandStyle::baton;
        faces.push_back(baton);
        ClockFace red = baton;
        red.handColor = {0.8, 0.1, 0.1, 1};
        faces.push_back(red);

        int skipped = 0;
        int partial = 0;
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const QRegion dirty = canvas.setFace(faces[i]);
            if (dirty.isEmpty()) {
                ++skipped;
                continue;
            }
            if (dirty != QRegion(QRect(QPoint(0, 0), size))) ++partial;
            {
                QPainter painter(&target);
                canvas.paint(painter, dirty, slate);
            }
            // Frame after frame, the same picture as the drawing it shows painted whole. The
            // translucent seconds hand is laid over from a layer of its own rather than filled
            // translucent, which may round a channel differently by one or two; anything left
            // behind or missing differs by far more.
            const QImage whole = drawnWhole(canvas.drawing(), size, ratio, frame);
            EXPECT_LE(maxDifference(target, whole), 2) << "face " << i;
            // The feed's picture of the whole surface, kept apart from any target, agrees.
            if (i % 3 == 0) {
                EXPECT_LE(maxDifference(canvas.picture(slate), whole), 2) << "picture " << i;
            }
            // A repaint the canvas did not ask for (a window laid over this one went away), across
            // the face's edge and the surround painted directly around it.
            if (i % 4 == 1) {
                const QRect exposed(10 + int(i) * 7, 150, 120, 200);
                QPainter painter(&target);
                painter.fillRect(exposed, Qt::magenta);
                canvas.paint(painter, exposed, slate);
                painter.end();
                EXPECT_LE(maxDifference(target, whole), 2) << "exposed " << i;
            }
        }
        EXPECT_GT(skipped, 0) << "some sixtieths moved the hands less than half a pixel";
        EXPECT_GT(partial, 5);
        // Each hand lags the face it was given by less than half a device pixel.
        EXPECT_LT(handsMovement(canvas.drawing(), layoutFace(faces.back(), frame.width(), frame.height())),
                  0.5 / ratio);
    }
}

TEST(FaceCanvas, WhereTheSecondsHandCrossesTheOtherHandsThePictureStaysWhole)
{
    // The seconds hand sweeping over the hub every frame, and over the whole length of the minute
    // hand (00:07:07, at 45 degrees: a long crossing at a ratio of 2) or of both others
    // (03:16:16): the hands it crosses are redrawn there, in their order under and over it.
    for (const qreal ratio : {1.0, 2.0})
        for (const double start : {7 * 60 + 6.0, 3 * 3600 + 16 * 60 + 15.0}) {
            SCOPED_TRACE(::testing::Message() << "pixel ratio " << ratio << ", from " << start << " s");
            const QSize size(430, 430);
            const QRectF frame(10.5, 10.5, 409, 409);
            FaceCanvas canvas;
            canvas.setGeometry(size, ratio, frame);
            QImage target = unpainted(size, ratio);
            for (int i = 0; i < 150; ++i) {
                const QRegion dirty = canvas.setFace(fullFace(start + i / 60.0));
                if (dirty.isEmpty()) continue;
                QPainter painter(&target);
                canvas.paint(painter, dirty, slate);
                painter.end();
                ASSERT_LE(maxDifference(target, drawnWhole(canvas.drawing(), size, ratio, frame)), 2)
                    << "frame " << i;
            }
        }
}

TEST(FaceCanvas, OnlyTheHandsOldAndNewPlacesAreRepainted)
{
    const QSize size(400, 400);
    FaceCanvas canvas;
    canvas.setGeometry(size, 1, QRectF(0, 0, 400, 400));
    EXPECT_EQ(canvas.setFace(fullFace(5)), QRegion(0, 0, 400, 400)) << "the first face: everything";
    // 00:00:05 to 00:00:06: the seconds hand moves near one o'clock, the others stay at twelve.
    const QRegion dirty = canvas.setFace(fullFace(6));
    ASSERT_FALSE(dirty.isEmpty());
    const FaceDrawing d = layoutFace(fullFace(6), 400, 400);
    const QPointF six(d.numerals[5].centre.x, d.numerals[5].centre.y);
    const QPointF three(d.numerals[2].centre.x, d.numerals[2].centre.y);
    EXPECT_FALSE(dirty.contains(six.toPoint())) << "the 6 is nowhere near the hands";
    EXPECT_FALSE(dirty.contains(three.toPoint()));
    EXPECT_TRUE(dirty.contains(QPoint(200, 200))) << "the hub is redrawn over the hands";
    int area = 0;
    for (const QRect& r : dirty)
        area += r.width() * r.height();
    EXPECT_LT(area, 400 * 400 / 8);
}

TEST(FaceCanvas, TheRegionOfAMoveIsTheUnionOfTheHandsBoxes)
{
    // A quarter of a second after a fresh face only the seconds hand moves visibly: what must be
    // repainted is every box of its old and its new place, no more and no less, at any angle.
    struct Geometry {
        QSize surface;
        QRectF frame;
    } geometries[] = {{{400, 400}, {0, 0, 400, 400}}, {{777, 611}, {83.3, 7.6, 596.5, 596.5}}};
    for (const Geometry& g : geometries)
        for (double seconds = 0.4; seconds < 60; seconds += 2.9) {
            SCOPED_TRACE(::testing::Message() << g.surface.width() << " wide, at " << seconds << " s");
            FaceCanvas canvas;
            canvas.setGeometry(g.surface, 1, g.frame);
            canvas.setFace(fullFace(seconds));
            const FaceDrawing before = canvas.drawing();
            const QRegion dirty = canvas.setFace(fullFace(seconds + 0.25));
            std::vector<FaceBox> boxes;
            partBoxes(before, HandPart::seconds, 2, boxes);
            partBoxes(canvas.drawing(), HandPart::seconds, 2, boxes);
            QRegion expected;
            for (const FaceBox& b : boxes)
                expected +=
                    QRectF(g.frame.x() + b.left, g.frame.y() + b.top, b.right - b.left, b.bottom - b.top)
                        .toAlignedRect();
            EXPECT_TRUE(dirty.xored(expected).isEmpty());
            EXPECT_EQ(dirty, expected) << "in the form QRegion keeps";
        }
}

TEST(FaceCanvas, HalfADevicePixelIsTheSmallestMoveRepainted)
{
    // The seconds hand's tip, 0.79 × 160 = 126.4 from the centre, moves 0.3 logical pixels in
    // 0.3 / (2π × 126.4 / 60) = 0.02266 s: under half a pixel at a ratio of 1, over it at 2.
    const double step = 0.3 / (2 * std::numbers::pi * 126.4 / 60);
    for (const qreal ratio : {1.0, 2.0}) {
        FaceCanvas canvas;
        canvas.setGeometry({320, 320}, ratio, QRectF(0, 0, 320, 320));
        canvas.setFace(fullFace(20));
        EXPECT_EQ(canvas.setFace(fullFace(20 + step)).isEmpty(), ratio == 1) << "ratio " << ratio;
    }
}

TEST(FaceRenderer, AFrameWhoseHandsBarelyMovedLeavesTheImageAsItWas)
{
    FaceRenderer renderer;
    const QImage first = renderer.render(fullFace(100), {300, 300}).copy();
    EXPECT_EQ(renderer.render(fullFace(100.001), {300, 300}), first);
    EXPECT_NE(renderer.render(fullFace(101), {300, 300}), first);
}

} // namespace
} // namespace tarnwick
