#pragma once
// The on-disk form of a still picture: a property list whose top-level dictionary holds
// "filename" (string) and "png" (data). Written as a binary property list; any property-list
// encoding of the same dictionary is read.
#include <QByteArray>
#include <QString>

#include <optional>

namespace tarnwick {

struct StoredImage {
    QString filename;
    QByteArray png;

    friend bool operator==(const StoredImage&, const StoredImage&) = default;

    // The binary property list, or nothing when the property-list library produces none.
    std::optional<QByteArray> encoded() const;
    // The whole record, or nothing when the bytes are not such a property list.
    static std::optional<StoredImage> fromPropertyList(const QByteArray& bytes);

    // Creates the folder if needed and replaces the file atomically: a crash leaves either the
    // old or the new file. Throws StillImage::Failure: encodingFailed when no property list could
    // be made (nothing is written then), else the system's description.
    void write(const QString& path) const;
    // Throws StillImage::Failure for a missing, unreadable, oversized or damaged file.
    static StoredImage read(const QString& path);
};

} // namespace tarnwick
