#pragma once
// The still picture of the image feed, the file in which the current picture survives a
// restart, the pictures that ship with the program and the user's named presets.
//
// Storage: <generic data location>/Tarnwick/ holds "SyphonImage.plist" (the current picture)
// and "Image Presets/<name>.plist" (one file per preset), each a StoredImage. The file names are
// the earlier edition's, whose folder is copied once (ImageStorageMigration).
#include "feeds/BuiltInImage.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <exception>
#include <optional>
#include <string>

namespace tarnwick {

struct StoredImage;

struct StillImage {
    QUuid id;         // fresh for every load or decode: the feed republishes when it changes
    QString filename; // shown to the user
    QImage frame;     // decoded, straight-alpha ARGB32; its size is the feed's frame size

    enum class ImageError { unreadable, encodingFailed, invalidPresetName, duplicatePresetName };

    // What every operation below throws: one of the errors above, or a failure of the file
    // system or of the stored data with its own description.
    class Failure : public std::exception {
    public:
        explicit Failure(ImageError error);
        explicit Failure(QString description);
        std::optional<ImageError> error() const { return error_; }
        QString description() const { return description_; }
        const char* what() const noexcept override { return utf8_.c_str(); }

    private:
        std::optional<ImageError> error_;
        QString description_;
        std::string utf8_;
    };

    // The picture saved as current, or nothing when none is saved.
    static std::optional<StillImage> restore();
    // Decodes a picture file upright and at most 4096 pixels on its longest side, and makes it
    // the current picture on disk.
    static StillImage importFile(const QString& path);
    // A picture that ships with the program, from `folder` (the program's own by default).
    static StillImage loadPreset(BuiltInImage image, const QString& folder = builtInBackdropsFolder());
    // A saved preset; also made the current picture on disk.
    static StillImage loadPreset(const QString& named);
    // Saves `from` under the trimmed name and returns that name.
    static QString savePreset(const StillImage& from, const QString& named);
    // The saved preset names in file-browser order.
    static QStringList customPresetNames();
    // Forgets the current picture on disk; presets stay.
    static void remove();

    // The trimmed name when it may name a preset: 1 to 64 characters as the user sees them,
    // not starting with ".", without "/", "\", ":" or control characters.
    static std::optional<QString> validPresetName(const QString& name);
    // Equal when they differ only in case or accents ("Café" and "cafe").
    static bool sameName(const QString& a, const QString& b);
    // Case-insensitive, digit runs compared as numbers: Act 2, act 3, Act 10.
    static void sortPresetNames(QStringList& names);

    static QString storageDirectory();
    static QString currentImagePath();
    static QString presetPath(const QString& name);

    // The on-disk form: the frame encoded as PNG. Throws encodingFailed.
    StoredImage record() const;
    // A picture decoded from its on-disk form, with a fresh identity. Throws unreadable.
    static StillImage decode(const StoredImage& stored);
};

// The user message of each error.
QString errorDescription(StillImage::ImageError error);

} // namespace tarnwick
