#include "app/AppIcon.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

// The icons are compiled into the static library; naming its initialiser keeps the linker from
// dropping them.
static void initIconResources()
{
    Q_INIT_RESOURCE(tarnwick);
}

namespace tarnwick {
namespace {

QString shippedPath(int size)
{
    return QStringLiteral(":/icons/tarnwick-%1.png").arg(size);
}

// The shipped sizes, read from the resources each time one is asked for. Nothing decoded is kept:
// the window system takes its own copy when a window's icon is set, which happens once or twice a
// run, and the nine sizes decoded would otherwise hold 1.4 MB of pixels for the whole show.
class ShippedIconEngine final : public QIconEngine {
public:
    explicit ShippedIconEngine(QList<int> sizes) : sizes_(std::move(sizes)) {}

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min({size.width(), size.height(), sizes_.back()});
        return side > 0 ? QSize(side, side) : QSize();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize actual = actualSize(size, mode, state);
        if (actual.isEmpty()) return {};
        // The smallest shipped size that covers the request, scaled down if it is not exact;
        // never scaled up past the largest.
        const auto shipped = std::lower_bound(sizes_.cbegin(), sizes_.cend(), actual.width());
        QImage image(shippedPath(shipped == sizes_.cend() ? sizes_.back() : *shipped));
        if (image.isNull()) return {};
        if (image.size() != actual)
            image = image.scaled(actual, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Kept as decoded (straight alpha): the window system wants it so, and premultiplying the
        // large sizes would only be undone again.
        QPixmap pixmap = QPixmap::fromImage(std::move(image), Qt::NoFormatConversion);
        if (mode == QIcon::Normal || !qobject_cast<QApplication*>(QCoreApplication::instance()))
            return pixmap;
        // As Qt's own icons do it: the style dims (or highlights) it from the application's palette.
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
    }

    // QIcon has already fitted and aligned the rectangle.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap shown = pixmap(rect.size() * ratio, mode, state);
        if (!shown.isNull()) painter->drawPixmap(rect, shown);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int side : sizes_)
            sizes << QSize(side, side);
        return sizes;
    }

    QIconEngine* clone() const override { return new ShippedIconEngine(sizes_); }
    QString key() const override { return QStringLiteral("tarnwick-shipped"); }
    bool isNull() override { return sizes_.isEmpty(); }

private:
    QList<int> sizes_; // smallest first, never empty
};

} // namespace

QIcon applicationIcon()
{
    static const bool registered = (initIconResources(), true);
    Q_UNUSED(registered);
    QList<int> sizes;
    for (int size : appIconSizes)
        if (QFile::exists(shippedPath(size))) sizes << size;
    if (sizes.isEmpty()) return {};
    return QIcon(new ShippedIconEngine(std::move(sizes)));
}

} // namespace tarnwick
