#include "preferences/IniPreferencesStore.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace tarnwick {
namespace {

// QSettings writes its file by itself from the event loop after each change; here the store
// decides when the file is written, so that a burst costs one write.
class Settings final : public QSettings {
public:
    using QSettings::QSettings;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest) return true;
        return QSettings::event(event);
    }
};

} // namespace

namespace {

// The stores alive in this process. A way out that ends the process with exit() (Qt does so when
// the display server goes away) runs no destructor: the handler registered with atexit writes
// what each store still holds back. Stores live on the main thread, as exit() is called there.
std::vector<IniPreferencesStore*>& liveStores()
{
    // Never destroyed: exit() destroys static objects made after the handler was registered
    // before it runs the handler, and the handler reads this list.
    static auto* stores = new std::vector<IniPreferencesStore*>;
    return *stores;
}

extern "C" void flushLiveStoresAtExit()
{
    for (IniPreferencesStore* store : liveStores())
        store->flush();
}

} // namespace

struct IniPreferencesStore::Impl {
    Impl(const QString& path, std::chrono::milliseconds window)
        : path(path), window(window), settings(open(path))
    {
        flushTimer.setSingleShot(true);
        QObject::connect(&flushTimer, &QTimer::timeout, [this] { commit(); });
    }

    static std::unique_ptr<QSettings> open(const QString& path)
    {
        auto settings = std::make_unique<Settings>(path, QSettings::IniFormat);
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

    // A setting changed during a show must survive a crash or a power cut: a change goes to disk
    // before the call returns, unless the file was written within the window, when it goes with
    // the rest of the burst as the window ends. After a failed write nothing waits.
    void changed()
    {
        const std::chrono::nanoseconds since{lastWrite.isValid() ? lastWrite.nsecsElapsed() : 0};
        if (window.count() == 0 || !writeOk || !lastWrite.isValid() || since >= window) {
            commit();
            return;
        }
        if (!flushTimer.isActive())
            flushTimer.start(std::chrono::ceil<std::chrono::milliseconds>(window - since));
    }

    void commit()
    {
        flushTimer.stop();
        settings->sync();
        writeOk = settings->status() == QSettings::NoError;
        lastWrite.start();
    }

    QString path;
    std::chrono::milliseconds window;
    std::unique_ptr<QSettings> settings;
    bool writeOk = true;
    QElapsedTimer lastWrite; // since the file was last written
    QTimer flushTimer;       // the end of the current burst
};

IniPreferencesStore::IniPreferencesStore(const QString& path, std::chrono::milliseconds burstWindow)
    : impl_(std::make_unique<Impl>(path, burstWindow))
{
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(flushLiveStoresAtExit); });
    liveStores().push_back(this);
}

IniPreferencesStore::~IniPreferencesStore()
{
    auto& stores = liveStores();
    stores.erase(std::remove(stores.begin(), stores.end(), this), stores.end());
    flush();
}

void IniPreferencesStore::flush()
{
    if (impl_->flushTimer.isActive()) impl_->commit();
}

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
    // The same value of the same type is already held (and on its way to the disk, or there):
    // writing the file again would change nothing in it. After a failure it is written anyway,
    // so that the caller learns whether the disk takes it now.
    if (impl_->writeOk) {
        const QVariant held = impl_->settings->value(key);
        if (held.isValid() && held.metaType() == value.metaType() && held == value) return;
    }
    impl_->prepare();
    impl_->settings->setValue(key, value);
    impl_->changed();
}

void IniPreferencesStore::remove(const QString& key)
{
    impl_->prepare();
    impl_->settings->remove(key);
    impl_->changed();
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

bool IniPreferencesStore::hasPendingWrite() const
{
    return impl_->flushTimer.isActive();
}

QString IniPreferencesStore::path() const
{
    return impl_->path;
}

} // namespace tarnwick
