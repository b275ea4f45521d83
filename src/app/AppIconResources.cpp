#include "app/AppIcon.h"

#include <QCoreApplication>
#include <QPixmap>

// The icons are compiled into the static library; naming its initialiser keeps the linker from
// dropping them.
static void initIconResources()
{
    Q_INIT_RESOURCE(tarnwick);
}

namespace tarnwick {

QIcon applicationIcon()
{
    // Decoded once: the main window and the application both ask for it at start, and each set of
    // sizes holds 1.4 MB of pixels. Let go with the application, while Qt Gui still exists.
    static QIcon icon;
    static bool loaded = false;
    if (loaded) return icon;
    loaded = true;
    initIconResources();
    for (int size : appIconSizes) {
        const QString path = QStringLiteral(":/icons/tarnwick-%1.png").arg(size);
        QImage image(path);
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    qAddPostRoutine([] {
        icon = QIcon();
        loaded = false;
    });
    return icon;
}

} // namespace tarnwick
