/*
 * Checks the font choice, the measurements and the centred drawing of large text. The drawing test
 * paints into an offscreen image, finds the painted pixels and compares their bounds with the
 * advance and line height that the same cache reports, so measuring and drawing must agree.
 */
#include "face/TextPathCache.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>

namespace tarnwick {
namespace {

TEST(TextPathCache, ChoosesARealSemiboldMonospacedFace)
{
    // QFontInfo describes the font actually matched, while a QFont only repeats what was
    // requested.
    const QFontInfo info(semiboldMonospacedFont(40));
    // Asking a family without a semibold for DemiBold silently gives another weight: only these two pairs
    // are what the choice means.
    const bool jetBrains = info.family() == "JetBrains Mono" && info.styleName() == "SemiBold";
    const bool dejaVu = info.family() == "DejaVu Sans Mono" && info.styleName() == "Bold";
    EXPECT_TRUE(jetBrains || dejaVu) << info.family().toStdString() << " " << info.styleName().toStdString();
    EXPECT_TRUE(info.fixedPitch());
    EXPECT_EQ(info.pixelSize(), 40);
}

// Smallest rectangle around pixels more than half opaque, so faint antialiased edges do not widen
// it; an empty rectangle if there are none.
QRect inkBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST(TextPathCache, CentresLargeTextOnItsLineBox)
{
    TextPathCache cache;
    // Monospaced: eight characters are eight times one, at any size.
    EXPECT_NEAR(cache.advance(u"88:88:88", 168), 8 * cache.advance(u"8", 168), 1e-6);
    // The tolerance leaves room for floating-point error only, so advances rounded to whole pixels
    // could fail here.
    EXPECT_NEAR(cache.advance(u"8", 168), 2 * cache.advance(u"8", 84), 1e-6);

    QImage image(1024, 256, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would count as ink.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        cache.drawCentred(painter, u"88:88:88", {512, 128}, 168, Qt::white);
    }
    const QRect ink = inkBounds(image);
    ASSERT_FALSE(ink.isEmpty());
    const double width = cache.advance(u"88:88:88", 168);
    const double height = cache.lineHeight(168);
    EXPECT_NEAR(ink.center().x(), 512, 4);
    EXPECT_GT(ink.width(), 0.8 * width); // the digits fill most of their cells
    EXPECT_LE(ink.width(), width);
    EXPECT_GE(ink.top(), 128 - height / 2);
    EXPECT_LE(ink.bottom(), 128 + height / 2);
    EXPECT_GT(ink.height(), 0.5 * height);
}

// No pixels are compared: the drawing calls pass by returning.
TEST(TextPathCache, OddTextIsDrawnWithoutHarm)
{
    TextPathCache cache;
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // A high surrogate with no low one after it, then a digit; the zero ends the text.
    const char16_t loneSurrogate[] = {0xD800, u'1', 0};
    for (const QStringView text : {QStringView(u""), QStringView(u"\U0001F600"), QStringView(loneSurrogate)})
        cache.drawCentred(painter, text, {32, 32}, 20, Qt::black);
    cache.drawCentred(painter, u"12", {32, 32}, 0, Qt::black);
    cache.drawCentred(painter, u"12", {32, 32}, qQNaN(), Qt::black);
    EXPECT_GT(cache.advance(u"\U0001F600", 20), 0);
}

} // namespace
} // namespace tarnwick
