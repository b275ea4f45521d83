#include "app/AppIcon.h"

// The icons are compiled into the static library; naming its initialiser keeps the linker from
// dropping them.
static void initIconResources()
{
    Q_INIT_RESOURCE(tarnwick);
}

namespace tarnwick {

QIcon applicationIcon()
{
    initIconResources();
    QIcon icon;
    for (int size : appIconSizes) {
        const QString path = QStringLiteral(":/icons/tarnwick-%1.png").arg(size);
        QImage image(path);
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace tarnwick
