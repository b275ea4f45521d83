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

// A fresh canvas's whole picture of `face`, as a target of `size` logical pixels at `ratio` sees it.
QImage freshPicture(const ClockFace& face, QSize size, qreal ratio, QRectF frame)
{
    FaceCanvas fresh;
    fresh.setGeometry(size, ratio, frame);
    fresh.setFace(face);
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    fresh.paint(painter, QRegion(QRect(QPoint(0, 0), size)), slate);
    return image;
}

TEST(FaceCanvas, RepaintingWhatMovedGivesTheSamePictureAsDrawingAfresh)
{
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(::testing::Message() << "pixel ratio " << ratio);
        const QSize size(420, 360);
        const QRectF frame(30, 20, 320, 320);
        FaceCanvas canvas;
        canvas.setGeometry(size, ratio, frame);
        QImage target(size * ratio, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(ratio);
        target.fill(Qt::magenta); // whatever is never painted stays magenta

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
        for (const ClockFace& face : faces) {
            const QRegion dirty = canvas.setFace(face);
            if (dirty.isEmpty()) {
                ++skipped;
                continue;
            }
            if (dirty != QRegion(QRect(QPoint(0, 0), size))) ++partial;
            QPainter painter(&target);
            canvas.paint(painter, dirty, slate);
        }
        EXPECT_GT(skipped, 0) << "some sixtieths moved the hands less than half a pixel";
        EXPECT_GT(partial, 5);
        // The canvas shows the face it last took; drawn afresh, it is the same picture.
        EXPECT_EQ(target, freshPicture(canvas.face(), size, ratio, frame));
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
