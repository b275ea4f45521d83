// The digital readout's text and frame.
#include "QtPrinting.h"
#include "feeds/DigitalReadout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarnwick {
namespace {

TEST(DigitalReadoutTest, TimeTextDropsTheFractionAndFoldsIntoADay)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},       {86399.9, "23:59:59"},
        {45296.9, "12:34:56"}, {3600, "01:00:00"},
        {59.999, "00:00:59"},  {86400, "00:00:00"},
        {-0.5, "23:59:59"},    {std::numeric_limits<double>::quiet_NaN(), "00:00:00"},
        {90061, "01:01:01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DigitalReadout::timeText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(DigitalReadoutTest, WhiteFiguresCentredOnATransparentFrame)
{
    const QImage frame = DigitalReadout{QStringLiteral("12:34:56")}.render();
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

} // namespace
} // namespace tarnwick
