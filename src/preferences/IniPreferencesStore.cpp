#include "preferences/IniPreferencesStore.h"

#include <QSettings>
#include <QStandardPaths>

namespace tarnwick {

struct IniPreferencesStore::Impl {
    explicit Impl(const QString& path) : path(path), settings(open(path)) {}

    static std::unique_ptr<QSettings> open(const QString& path)
    {
        auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        settings->setFallbacksEnabled(false);
        return settings;
    }

    // QSettings keeps an error status once set, so after a failure a fresh object is opened to
    // see whether the next write succeeds. Opened before the old one closes, it shares the
    // process's in-memory copy of the file, changes that did not reach the disk included: they
    // go out with the next successful write
    // (StoreFile.AFailedWriteIsReportedAndGoesOutWithTheNextGoodOne).
    void prepare()
    {
        if (!writeOk) settings = open(path);
    }

    // Every change goes to disk before the call returns: a setting changed during a show must
    // survive a crash or a power cut a moment later.
    void commit()
    {
        settings->sync();
        writeOk = settings->status() == QSettings::NoError;
    }

    QString path;
    std::unique_ptr<QSettings> settings;
    bool writeOk = true;
};

IniPreferencesStore::IniPreferencesStore(const QString& path) : impl_(std::make_unique<Impl>(path)) {}

IniPreferencesStore::~IniPreferencesStore() = default;

QString IniPreferencesStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Tarnwick/Tarnwick.conf");
}

QVariant IniPreferencesStore::value(const QString& key) const
{
    return impl_->settings->value(key);
}

bool IniPreferencesStore::contains(const QString& key) const
{
    return impl_->settings->contains(key);
}

void IniPreferencesStore::setValue(const QString& key, const QVariant& value)
{
    impl_->prepare();
    impl_->settings->setValue(key, value);
    impl_->commit();
}

void IniPreferencesStore::remove(const QString& key)
{
    impl_->prepare();
    impl_->settings->remove(key);
    impl_->commit();
}

QVariantMap IniPreferencesStore::snapshot() const
{
    QVariantMap all;
    for (const QString& key : impl_->settings->allKeys())
        all.insert(key, impl_->settings->value(key));
    return all;
}

bool IniPreferencesStore::lastWriteOk() const
{
    return impl_->writeOk;
}

QString IniPreferencesStore::path() const
{
    return impl_->path;
}

} // namespace tarnwick
