#pragma once
// The preferences as the program keeps them: an INI file through QSettings, fallbacks off.
// A change is in effect at once. It reaches the disk at once too (QSettings writes a temporary
// file, syncs it and renames it), unless the file was written less than `burstWindow` ago: then it
// goes out with the rest of the burst when that window ends. A value written again unchanged is
// not written at all.
#include "preferences/PreferencesStore.h"

#include <chrono>
#include <memory>

namespace tarnwick {

class IniPreferencesStore final : public PreferencesStore {
public:
    // Writing the file costs the main thread a disk sync, 1 to 25 ms on the machines we measured.
    // A remote peer (or a colour fader) can change a setting hundreds of times a second; one disk
    // write per window bounds that cost, and no value waits longer than the window for the disk.
    static constexpr std::chrono::milliseconds defaultBurstWindow{200};

    // An INI file at `path` (fallbacks off). A window of zero writes every change at once.
    explicit IniPreferencesStore(const QString& path,
                                 std::chrono::milliseconds burstWindow = defaultBurstWindow);
    // Writes whatever a burst still holds back.
    ~IniPreferencesStore() override;

    // $XDG_CONFIG_HOME/Tarnwick/Tarnwick.conf
    static QString defaultPath();

    QVariant value(const QString& key) const override;
    bool contains(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QVariantMap snapshot() const override;
    // The outcome of the last write to disk. A change held back for a burst counts as written
    // until its write fails; after a failure every change tries the disk at once again, so the
    // next one says whether the disk takes it.
    bool lastWriteOk() const override;
    // Whether a change is still waiting for the end of its burst.
    bool hasPendingWrite() const;
    // Writes at once what a burst still holds back (also done when the process ends by exit()).
    void flush();

    QString path() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tarnwick
