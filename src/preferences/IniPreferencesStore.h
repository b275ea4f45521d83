#pragma once
// The preferences as the program keeps them: an INI file through QSettings, fallbacks off,
// every change synced at once (QSettings writes a temporary file and renames it).
#include "preferences/PreferencesStore.h"

#include <memory>

namespace tarnwick {

class IniPreferencesStore final : public PreferencesStore {
public:
    // An INI file at `path` (fallbacks off).
    explicit IniPreferencesStore(const QString& path);
    ~IniPreferencesStore() override;

    // $XDG_CONFIG_HOME/Tarnwick/Tarnwick.conf
    static QString defaultPath();

    QVariant value(const QString& key) const override;
    bool contains(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QVariantMap snapshot() const override;
    bool lastWriteOk() const override;

    QString path() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tarnwick
