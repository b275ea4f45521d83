/*
 * Copies the earlier edition's settings into the current store once and works out where that
 * edition's file lies. The migration compares a snapshot of the store with the old file's
 * contents, fills in the keys the store lacks and sets a marker last. While that marker reads as
 * true, later runs return before the old file is opened.
 */
#include "preferences/LegacyPreferences.h"

#include <tarnwick/BuildSettings.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tarnwick {

namespace {

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QVariantMap readLegacyDomain(const QString& path)
{
    QVariantMap all;
    if (path.isEmpty() || !QFileInfo(path).isFile()) return all;
    QSettings legacy(path, QSettings::IniFormat);
    // Without this QSettings would also search its fallback locations, and allKeys could return
    // entries that are not in this file.
    legacy.setFallbacksEnabled(false);
    for (const QString& key : legacy.allKeys())
        all.insert(key, legacy.value(key));
    return all;
}

} // namespace

void LegacyPreferences::migrate(PreferencesStore& defaults, const QString& domain, const QString& legacyPath)
{
    if (domain.isEmpty()) return;
    // Both domains are read once up front: the membership tests below must not see the
    // values this loop writes.
    const QVariantMap current = defaults.snapshot();
    const QString marker = toQString(markerKey);
    // The INI file keeps a boolean as the text "true", which asBool accepts
    // (Migration.OnlyAMarkerThatReadsAsTrueStopsIt).
    if (PreferencesStore::asBool(current.value(marker)) == true) return;
    const QVariantMap legacy = readLegacyDomain(legacyPath);
    for (std::string_view name : keys) {
        const QString key = toQString(name);
        // A value already in the store wins over the old one, even when the two differ.
        if (current.contains(key) || legacy.isEmpty()) continue;
        const auto found = legacy.constFind(key);
        if (found != legacy.constEnd()) defaults.setValue(key, found.value());
    }
    // Set after the loop, so a run cut short is repeated and skips what it had already copied. It
    // is set even when the old file is missing or empty, so a file that turns up later is not
    // read.
    defaults.setValue(marker, true);
}

QString legacyPreferencesPath()
{
    return legacyPreferencesPath(QString::fromUtf8(build::legacyPreferences));
}

QString legacyPreferencesPath(const QString& setting)
{
    if (setting.isEmpty()) return {};
    if (QDir::isAbsolutePath(setting)) return QDir::cleanPath(setting);
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
                           setting);
}

} // namespace tarnwick
