// How the output window shares its screen between the face and the readout, with the figures
// worked out by hand.
#include "face/OutputLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarnwick {
namespace {

void expectRect(const QRectF& actual, double x, double y, double w, double h)
{
    EXPECT_NEAR(actual.x(), x, 0.01);
    EXPECT_NEAR(actual.y(), y, 0.01);
    EXPECT_NEAR(actual.width(), w, 0.01);
    EXPECT_NEAR(actual.height(), h, 0.01);
}

TEST(OutputLayout, TheFaceAsLargeAsTheScreenAllowsWithinTheMargin)
{
    // 1920 × 1080: a margin of 0.03 × 1080 = 32.4 leaves 1015.2 of height for the face.
    const output::Layout full = output::layout({1920, 1080}, false, 1.2, 4.8);
    expectRect(full.face, 452.4, 32.4, 1015.2, 1015.2);
    EXPECT_TRUE(full.readout.isEmpty());

    // Portrait 720 × 1280: the width decides, 720 − 2 × 21.6 = 676.8.
    expectRect(output::layout({720, 1280}, false, 1.2, 4.8).face, 21.6, 301.6, 676.8, 676.8);
}

TEST(OutputLayout, WithTheReadoutTheFaceAndTheTextAreCentredTogether)
{
    // Face, gap and text: side × (1 + 0.04 + 0.16 × 1.2) = 1.232 × side = 1015.2, so the side is
    // 824.026; the text is 0.16 × 824.026 = 131.844 em, 632.853 wide and 158.213 high.
    const output::Layout l = output::layout({1920, 1080}, true, 1.2, 4.8);
    expectRect(l.face, 547.987, 32.4, 824.026, 824.026);
    EXPECT_NEAR(l.readoutSize, 131.844, 0.01);
    expectRect(l.readout, 643.573, 889.387, 632.853, 158.213);
    EXPECT_NEAR(l.readout.bottom(), 1080 - 32.4, 0.01); // the group fills the room exactly

    // A text far wider than usual: its width decides, 1855.2 / (0.16 × 16) = 724.6875.
    const output::Layout wide = output::layout({1920, 1080}, true, 1.2, 16);
    EXPECT_NEAR(wide.face.width(), 724.6875, 0.01);
    EXPECT_NEAR(wide.readout.width(), 1855.2, 0.01);
}

TEST(OutputLayout, NothingToLayOutOnAnEmptySurface)
{
    for (const QSizeF size : {QSizeF(0, 0), QSizeF(-5, 100), QSizeF(100, -5)}) {
        const output::Layout l = output::layout(size, true, 1.2, 4.8);
        EXPECT_TRUE(l.face.isEmpty());
        EXPECT_GE(l.face.width(), 0);
        EXPECT_FALSE(std::isnan(l.face.x()));
    }
}

} // namespace
} // namespace tarnwick
