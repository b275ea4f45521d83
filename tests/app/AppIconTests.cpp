// The application icon as windows and the About window receive it: each shipped size exactly as
// shipped, other sizes from the nearest larger one, never scaled up, and drawn where it was asked.
#include "app/AppIcon.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

QImage straight(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage shipped(int size)
{
    return straight(QImage(QStringLiteral(":/icons/tarnwick-%1.png").arg(size)));
}

TEST(ApplicationIcon, EveryShippedSizeComesOutAsShipped)
{
    const QIcon icon = applicationIcon();
    ASSERT_FALSE(icon.isNull());
    QList<QSize> expected;
    for (int size : appIconSizes)
        expected << QSize(size, size);
    EXPECT_EQ(icon.availableSizes(), expected);
    for (int size : appIconSizes) {
        SCOPED_TRACE(size);
        // The window system's path: a pixmap of each listed size, turned back into straight alpha.
        const QImage given = straight(icon.pixmap(QSize(size, size)).toImage());
        const QImage file = shipped(size);
        ASSERT_FALSE(file.isNull());
        EXPECT_EQ(given, file);
    }
}

TEST(ApplicationIcon, OtherSizesComeFromTheNearestLargerOneAndAreDrawnCentred)
{
    const QIcon icon = applicationIcon();
    struct Case {
        QSize asked;
        int side; // of the pixmap given
    };
    for (const Case& c : {Case{{40, 40}, 40}, Case{{8, 8}, 8}, Case{{1000, 1000}, 512}, Case{{100, 30}, 30},
                          Case{{0, 0}, 0}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.asked.width()).arg(c.asked.height()).toStdString());
        const QPixmap given = icon.pixmap(c.asked);
        EXPECT_EQ(given.size(), QSize(c.side, c.side));
        EXPECT_EQ(icon.actualSize(c.asked), given.isNull() ? QSize() : given.size());
    }
    // 40 px is the 48 px drawing scaled down, not the 32 px one scaled up.
    const QImage from48 = straight(shipped(48).scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    EXPECT_EQ(straight(icon.pixmap(QSize(40, 40)).toImage()), from48);

    // Painted into a wide rectangle, it fills the height in the middle, as the pixmap of that size.
    QImage canvas(100, 60, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        icon.paint(&painter, canvas.rect());
    }
    QImage expected(100, 60, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        painter.drawPixmap(20, 0, icon.pixmap(QSize(60, 60)));
    }
    EXPECT_EQ(canvas, expected);
    EXPECT_NE(canvas.pixelColor(50, 30).alpha(), 0);

    // A disabled control's icon is the style's dimmed form of the same size.
    const QPixmap disabled = icon.pixmap(QSize(32, 32), QIcon::Disabled);
    EXPECT_EQ(disabled.size(), QSize(32, 32));
    EXPECT_NE(straight(disabled.toImage()), shipped(32));
}

} // namespace
} // namespace tarnwick
