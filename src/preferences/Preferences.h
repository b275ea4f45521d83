#pragma once
// Typed reads and writes of preferences by key (PrefKey.h). A read goes to the store every time
// (nothing is cached here) and gives the key's default when nothing is stored or what is stored does
// not read as the key's type; a write is in effect at once.
#include "base/EnumText.h"
#include "preferences/PrefKey.h"
#include "preferences/PreferencesStore.h"

#include <QByteArray>
#include <QVariant>

#include <string_view>
#include <type_traits>

namespace tarnwick {

class Preferences {
public:
    explicit Preferences(PreferencesStore& store) : store_(store) {}

    template <class T> PrefValue<T> get(const PrefKey<T>& key) const;
    // False when the store could not write its file (see PreferencesStore::lastWriteOk).
    template <class T> bool set(const PrefKey<T>& key, const PrefValue<T>& value);
    // Writes `value` unless the key already reads as it; true when it wrote.
    template <class T> bool change(const PrefKey<T>& key, const PrefValue<T>& value)
    {
        if (get(key) == value) return false;
        set(key, value);
        return true;
    }
    // Whether anything is stored under the key.
    template <class T> bool isStored(const PrefKey<T>& key) const { return store_.contains(key.key()); }

    PreferencesStore& store() const { return store_; }

private:
    PreferencesStore& store_;
};

template <class T> PrefValue<T> Preferences::get(const PrefKey<T>& key) const
{
    const QString name = key.key();
    if constexpr (std::is_same_v<T, bool>) {
        return store_.readBool(name).value_or(key.fallback);
    } else if constexpr (std::is_same_v<T, qint64>) {
        return store_.readInteger(name).value_or(key.fallback);
    } else if constexpr (std::is_same_v<T, double>) {
        return store_.readReal(name).value_or(key.fallback);
    } else if constexpr (std::is_same_v<T, std::string_view>) {
        if (auto text = store_.readText(name)) return *std::move(text);
        return QString::fromUtf8(key.fallback.data(), qsizetype(key.fallback.size()));
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return store_.readDate(name).value_or(key.fallback);
    } else {
        static_assert(std::is_enum_v<T>, "a preference is a bool, qint64, double, text, date or enumeration");
        if (const auto text = store_.readText(name)) {
            const QByteArray utf8 = text->toUtf8();
            if (const auto value =
                    fromRawText<T>(std::string_view(utf8.constData(), std::size_t(utf8.size()))))
                return *value;
        }
        return key.fallback;
    }
}

template <class T> bool Preferences::set(const PrefKey<T>& key, const PrefValue<T>& value)
{
    if constexpr (std::is_enum_v<T>) {
        const std::string_view raw = rawText(value);
        store_.setValue(key.key(), QString::fromUtf8(raw.data(), qsizetype(raw.size())));
    } else {
        store_.setValue(key.key(), QVariant::fromValue(value));
    }
    return store_.lastWriteOk();
}

} // namespace tarnwick
