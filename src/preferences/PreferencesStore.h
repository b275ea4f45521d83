#pragma once
// The preferences store: typed values by key, written the moment they change.
// IniPreferencesStore (its own header) keeps them in an INI file through QSettings;
// MemoryStore keeps them in memory for tests of controller logic.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tarnwick {

class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    // The stored value as the store holds it; an invalid QVariant when the key is absent.
    virtual QVariant value(const QString& key) const = 0;
    virtual bool contains(const QString& key) const = 0;
    // In effect at once, with no save step. The INI store writes it to disk at once too, or, within
    // a burst of changes, with the rest of the burst at most 200 ms later.
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    // The whole domain as a dictionary (used by the migration).
    virtual QVariantMap snapshot() const = 0;

    // Strict typed reads: nothing when the key is absent or its value does not read as the
    // kind ("true"/"false" for booleans, decimal integers, decimal reals). INI files keep
    // booleans and numbers as text, so text is parsed; values of the right type pass as is.
    std::optional<bool> readBool(const QString& key) const;
    std::optional<qint64> readInteger(const QString& key) const;
    std::optional<double> readReal(const QString& key) const;
    std::optional<QString> readText(const QString& key) const;
    std::optional<QDateTime> readDate(const QString& key) const;

    // False when the most recent write or removal could not be made durable (a full disk, an
    // unwritable folder). Writes never throw; the caller decides how to tell the operator.
    virtual bool lastWriteOk() const { return true; }

    // The same strict rules for a value already in hand (the migration reads a snapshot).
    static std::optional<bool> asBool(const QVariant& value);
    static std::optional<qint64> asInteger(const QVariant& value);
    static std::optional<double> asReal(const QVariant& value);
    static std::optional<QString> asText(const QVariant& value);
    static std::optional<QDateTime> asDate(const QVariant& value);
};

class MemoryStore final : public PreferencesStore {
public:
    QVariant value(const QString& key) const override { return values_.value(key); }
    bool contains(const QString& key) const override { return values_.contains(key); }
    void setValue(const QString& key, const QVariant& value) override { values_.insert(key, value); }
    void remove(const QString& key) override { values_.remove(key); }
    QVariantMap snapshot() const override { return values_; }

private:
    QVariantMap values_;
};

} // namespace tarnwick
