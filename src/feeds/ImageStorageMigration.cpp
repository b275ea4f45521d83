#include "feeds/ImageStorageMigration.h"

#include <tarnwick/BuildSettings.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarnwick {
namespace {

const QString currentImageName = QStringLiteral("SyphonImage.plist");
const QString presetsName = QStringLiteral("Image Presets");

// One file, whole or not at all. Large pictures are copied in pieces, never read whole.
std::optional<QString> copyFile(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) return from + QStringLiteral(": ") + source.errorString();
    // Unbuffered and written until every byte is taken, as writeFileAtomically does: a full disk
    // first shows as a short write, and a buffered QSaveFile would lose that in its final flush.
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return to + QStringLiteral(": ") + target.errorString();
    char chunk[64 * 1024];
    for (;;) {
        const qint64 n = source.read(chunk, sizeof chunk);
        if (n < 0) return from + QStringLiteral(": ") + source.errorString();
        if (n == 0) break;
        for (qint64 written = 0; written < n;) {
            const qint64 taken = target.write(chunk + written, n - written);
            if (taken <= 0) return to + QStringLiteral(": ") + target.errorString();
            written += taken;
        }
    }
    if (!target.commit()) return to + QStringLiteral(": ") + target.errorString();
    return std::nullopt;
}

std::optional<QString> copyStorage(const QString& from, const QString& to)
{
    const QString current = from + u'/' + currentImageName;
    if (QFileInfo(current).exists() || QFileInfo(current).isSymLink()) {
        if (auto error = copyFile(current, to + u'/' + currentImageName)) return error;
    }
    const QDir presets(from + u'/' + presetsName);
    if (!presets.exists()) return std::nullopt;
    if (!QDir(to).mkdir(presetsName))
        return to + u'/' + presetsName + QStringLiteral(": could not be created");
    // Every entry that is not a folder, broken links included: a preset that cannot be read is
    // a failed copy, not one silently left behind.
    const QFileInfoList entries =
        presets.entryInfoList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (auto error = copyFile(entry.filePath(), to + u'/' + presetsName + u'/' + entry.fileName()))
            return error;
    }
    return std::nullopt;
}

} // namespace

ImageStorageMigration ImageStorageMigration::run(const QString& legacyFolder, const QString& folder)
{
    if (legacyFolder.isEmpty() || folder.isEmpty()) return {};
    if (QFileInfo::exists(folder) || !QFileInfo(legacyFolder).isDir()) return {};

    const QFileInfo target(folder);
    if (!QDir().mkpath(target.absolutePath()))
        return {Outcome::failed, target.absolutePath() + QStringLiteral(": could not be created")};
    QTemporaryDir staging(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                          QStringLiteral("-XXXXXX"));
    if (!staging.isValid()) return {Outcome::failed, staging.errorString()};
    if (auto error = copyStorage(legacyFolder, staging.path())) return {Outcome::failed, *error};
    // The staging folder is private to us; the new folder takes the permissions a folder made
    // for it would have.
    QFile::setPermissions(staging.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                              QFile::ExeOther);
    if (std::rename(QFile::encodeName(staging.path()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        const int error = errno;
        // Another instance finished the same copy first: its folder stands, ours is dropped.
        if (QFileInfo(folder).isDir()) return {};
        return {Outcome::failed,
                folder + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error))};
    }
    staging.setAutoRemove(false);
    return {Outcome::copied, {}};
}

QString legacyImageStorageDirectory()
{
    const QString setting = QString::fromUtf8(build::legacyData);
    if (setting.isEmpty()) return {};
    if (QDir::isAbsolutePath(setting)) return QDir::cleanPath(setting);
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' +
                           setting);
}

} // namespace tarnwick
