// tarnwick-icon-render DIR: writes DIR/hicolor/<n>x<n>/apps/tarnwick.png for every shipped size.
// Run it after changing the drawing in AppIcon.cpp and commit the PNGs it writes.
#include "app/AppIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnwick-icon-render DIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int size : tarnwick::appIconSizes) {
        const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(root).arg(size);
        if (!QDir().mkpath(dir)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
            return 1;
        }
        QImageWriter writer(dir + QStringLiteral("/tarnwick.png"));
        if (!writer.write(tarnwick::renderAppIcon(size))) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(writer.fileName()),
                         qPrintable(writer.errorString()));
            return 1;
        }
    }
    return 0;
}
