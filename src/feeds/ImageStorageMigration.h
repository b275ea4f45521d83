#pragma once
// The one-time move of the still picture and the image presets from the earlier edition's data
// folder. It runs when the program's own folder does not exist yet and the old one does, and
// copies "SyphonImage.plist" and the files of "Image Presets" (the stored names stay, so the
// copies read exactly as the originals). The copies are made in a hidden sibling folder that
// takes the new folder's name only once every file is complete: a failure leaves no new folder,
// changes nothing, and the next start tries again. The old folder is never touched.
#include <QString>

#include <optional>

namespace tarnwick {

// What a migration did: nothing to do, a completed copy, or why it failed.
struct ImageStorageMigration {
    enum class Outcome { nothingToDo, copied, failed };
    Outcome outcome = Outcome::nothingToDo;
    QString error; // the system's description when it failed

    // Copies from `legacyFolder` to `folder` under the rule above.
    static ImageStorageMigration run(const QString& legacyFolder, const QString& folder);
};

// $XDG_DATA_HOME/<earlier edition's folder> (a build setting); empty when the setting is empty.
QString legacyImageStorageDirectory();

} // namespace tarnwick
