// The face feed's frames: the face renderer's picture in straight alpha, converted again only
// around the hands, with a list of changes a frame buffer can trust.
#include "QtPrinting.h"
#include "face/FacePainter.h"
#include "feeds/FaceFeedFrame.h"
#include "feeds/FrameCopy.h"

#include <gtest/gtest.h>

#include <QRegion>

namespace tarnwick {
namespace {

const QSize feedSize(1024, 1024);

ClockFace faceAt(double seconds, HandStyle hands)
{
    ClockFace face;
    face.seconds = seconds;
    face.faceColor = {0.95, 0.88, 0.71, 1};
    face.ink = {0.1, 0.1, 0.1, 1};
    face.tickColor = {0.2, 0.2, 0.2, 1};
    face.handColor = {0.05, 0.05, 0.3, 1};
    face.hands = hands;
    face.faceSize = 90; // hands over a transparent surround at the edge of the face too
    return face;
}

// The whole picture converted at once: what every frame must equal.
QImage straightWhole(const QImage& premultiplied)
{
    QImage straight(premultiplied.size(), QImage::Format_ARGB32);
    const QRect whole = premultiplied.rect();
    unpremultiplyRects(premultiplied, {&whole, 1}, straight);
    return straight;
}

// Pixels at which two pictures differ, outside `allowed`.
int differencesOutside(const QImage& a, const QImage& b, const QRegion& allowed)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            count += ra[x] != rb[x] && !allowed.contains(QPoint(x, y));
    }
    return count;
}

QRegion regionOf(std::span<const QRect> rects)
{
    QRegion region;
    for (const QRect& r : rects)
        region += r;
    return region;
}

// Every frame is exactly what a renderer of its own draws, converted whole; and any two frames of
// one base differ only inside their listed changes (what lets a buffer skip the rest). The times
// sweep the hands round the whole dial, in big jumps and in frame-sized steps.
TEST(FaceFeedFrameTest, FramesAreWholeAndDifferOnlyWhereTheyListChanges)
{
    for (const HandStyle hands : {HandStyle::classic, HandStyle::baton, HandStyle::needle}) {
        SCOPED_TRACE(static_cast<int>(hands));
        FaceFeedFrame frames;
        FaceRenderer reference;
        std::optional<QImage> first;
        QRegion firstChanges;
        std::uint64_t base = 0;
        QImage previous;
        QRegion previousChanges;
        for (int i = 0; i < 24; ++i) {
            const double seconds = i < 16 ? 36000 + i * 2437.7 : 50000 + (i - 16) / 30.0;
            const FeedFrame frame = frames.render(faceAt(seconds, hands), feedSize);
            ASSERT_NE(frame.picture, nullptr);
            const QImage expected = straightWhole(reference.render(faceAt(seconds, hands), feedSize));
            ASSERT_EQ(*frame.picture, expected) << "frame " << i;
            const QRegion changes = regionOf(frame.changed);
            if (!first) {
                first = frame.picture->copy();
                firstChanges = changes;
                base = frame.base;
            } else {
                EXPECT_EQ(frame.base, base) << "only the time changed";
                EXPECT_EQ(differencesOutside(*frame.picture, *first, changes + firstChanges), 0)
                    << "frame " << i;
                EXPECT_EQ(differencesOutside(*frame.picture, previous, changes + previousChanges), 0)
                    << "frame " << i;
            }
            // The hands' surroundings, far from the whole frame.
            long area = 0;
            for (const QRect& r : frame.changed)
                area += long(r.width()) * r.height();
            EXPECT_LT(area, 1024L * 1024 / 4) << "frame " << i;
            previous = frame.picture->copy();
            previousChanges = changes;
        }
    }
}

TEST(FaceFeedFrameTest, AnythingButTheTimeMakesANewBase)
{
    FaceFeedFrame frames;
    const ClockFace face = faceAt(40000, HandStyle::classic);
    const std::uint64_t base = frames.render(face, feedSize).base;
    ClockFace recoloured = face;
    recoloured.faceColor = {0.2, 0.4, 0.6, 1};
    const FeedFrame frame = frames.render(recoloured, feedSize);
    EXPECT_NE(frame.base, base);
    FaceRenderer reference;
    EXPECT_EQ(*frame.picture, straightWhole(reference.render(recoloured, feedSize)));
    ClockFace hidden = recoloured;
    hidden.showSecondsHand = false;
    EXPECT_NE(frames.render(hidden, feedSize).base, frame.base);
}

} // namespace
} // namespace tarnwick
