// The digital readout feed's frames, drawn the way the feed draws them.
#include "QtPrinting.h"
#include "feeds/DigitalFeedFrame.h"
#include "feeds/DigitalReadout.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(DigitalReadoutTest, WhiteFiguresCentredOnATransparentFrame)
{
    DigitalFeedFrame readout;
    const FeedFrame feedFrame = readout.render(QStringLiteral("12:34:56"));
    ASSERT_NE(feedFrame.picture, nullptr);
    const QImage& frame = *feedFrame.picture;
    ASSERT_EQ(frame.size(), QSize(1024, 256));
    ASSERT_EQ(frame.format(), QImage::Format_ARGB32);

    int left = frame.width(), right = -1, top = frame.height(), bottom = -1, opaque = 0;
    for (int y = 0; y < frame.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb p = row[x];
            if (qAlpha(p) == 0) continue;
            // Straight alpha: even the soft edges of the figures are full white.
            ASSERT_GE(qRed(p), 250) << x << "," << y;
            ASSERT_GE(qGreen(p), 250) << x << "," << y;
            ASSERT_GE(qBlue(p), 250) << x << "," << y;
            opaque += qAlpha(p) == 255;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    EXPECT_GT(opaque, 5000); // eight solid 168-pixel figures, not a hairline
    // Eight monospaced cells of 168-pixel figures span most of the width, centred.
    EXPECT_GT(right - left, 700);
    EXPECT_NEAR((left + right) / 2.0, 512, 12);
    EXPECT_NEAR((top + bottom) / 2.0, 128, 16);
    EXPECT_GT(bottom - top, 90);
}

// The frame is drawn again only when the text changes, into the same memory; a new text is a
// new picture (a new base), the same text is the same picture.
TEST(DigitalReadoutTest, FramesAreRedrawnOnlyWhenTheTextChanges)
{
    DigitalFeedFrame readout;
    const FeedFrame first = readout.render(QStringLiteral("10:00:00"));
    const QImage firstCopy = first.picture->copy();
    const uchar* memory = first.picture->constBits();
    const FeedFrame again = readout.render(QStringLiteral("10:00:00"));
    EXPECT_EQ(again.base, first.base);
    EXPECT_TRUE(again.changed.empty());

    const FeedFrame next = readout.render(QStringLiteral("10:00:01"));
    EXPECT_NE(next.base, first.base);
    EXPECT_EQ(next.picture->constBits(), memory);
    EXPECT_NE(*next.picture, firstCopy);
    // The same pixels as a readout drawn afresh and converted whole.
    QImage fresh;
    DigitalReadout{QStringLiteral("10:00:01")}.renderInto(fresh);
    EXPECT_EQ(*next.picture, fresh.convertToFormat(QImage::Format_ARGB32));
}

} // namespace
} // namespace tarnwick
