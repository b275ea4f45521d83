/*
 * Locates the shipped pictures relative to the executable and builds their file names.
 */
#include "feeds/BuiltInImage.h"

#include <QCoreApplication>
#include <QDir>

namespace tarnwick {

QString builtInBackdropsFolder()
{
    if (!QCoreApplication::instance()) return {};
    // Cleaning folds the "..": /usr/bin gives /usr/share/tarnwick/Clock Backdrops.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/tarnwick/Clock Backdrops"));
}

QString builtInImagePath(BuiltInImage image, const QString& folder)
{
    const std::string_view raw = rawText(image);
    return folder + QLatin1Char('/') + QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())) +
           QStringLiteral(".png");
}

} // namespace tarnwick
