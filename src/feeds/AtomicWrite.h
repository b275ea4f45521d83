#pragma once
// Replacing a file's contents atomically, with the system's own words when that fails. Used for
// every file the program writes itself (settings files, still pictures).
#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <optional>

namespace tarnwick {

// Writes `bytes` beside `path` and renames the result over it: a failure or a crash leaves the
// old file as it was. Nothing on success; otherwise the system's description of the failure.
//
// Unbuffered, and written until every byte is taken: a full disk or a file size limit first
// shows as a short write with no error, and only the next write says why. Buffered, QSaveFile
// loses that error in the flush at commit and renames a truncated file over the old one
// (SettingsTab.AFailedWriteShowsTheSystemsMessageAndKeepsTheOldFile).
inline std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
    for (qint64 written = 0; written < bytes.size();) {
        const qint64 taken = file.write(bytes.constData() + written, bytes.size() - written);
        if (taken <= 0) return file.errorString(); // the unfinished file is discarded
        written += taken;
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

} // namespace tarnwick
