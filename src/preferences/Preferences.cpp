/*
 * Maps each Pref to its key and typed default, and reads and writes it through the store. A getter
 * asks the store for a strict read and falls back to the table's default when that yields nothing,
 * so absent and unreadable values look the same to the caller. The setters share one write path,
 * which reports the store's last write result.
 */
#include "preferences/Preferences.h"

namespace tarnwick {

namespace {

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// T must be the alternative the table holds for p. A mismatch stops a build with assertions on;
// otherwise the read yields an empty T, such as 0 or false.
template <class T> T fallbackAs(Pref p)
{
    const auto* value = std::get_if<T>(&prefSpec(p).fallback);
    Q_ASSERT_X(value, "Preferences", "typed read of a key of another kind");
    return value ? *value : T{};
}

// The table's order is the enumeration's order; prefSpec relies on it.
constexpr bool tableFollowsEnum()
{
    for (std::size_t i = 0; i < preferenceTable.size(); ++i)
        if (static_cast<std::size_t>(preferenceTable[i].pref) != i) return false;
    return true;
}
// prefSpec indexes the table by enum value, so a row out of place would give one setting another's
// key and default. This turns such a slip into a build error.
static_assert(tableFollowsEnum());

} // namespace

QString Preferences::key(Pref p)
{
    return toQString(prefSpec(p).key);
}

QStringList Preferences::keys()
{
    QStringList all;
    for (const PrefSpec& entry : preferenceTable)
        all.append(toQString(entry.key));
    return all;
}

QVariant Preferences::defaultValue(Pref p)
{
    return std::visit(
        [](auto value) -> QVariant {
            // Text has to become a QString, since the store's strict text read accepts no other
            // type.
            if constexpr (std::is_same_v<decltype(value), std::string_view>)
                return toQString(value);
            else
                return QVariant::fromValue(value);
        },
        prefSpec(p).fallback);
}

QString Preferences::text(Pref p) const
{
    // The argument of value_or is evaluated even when a stored value exists, so the kind assertion
    // in fallbackAs runs on each read, not just when the key is absent.
    return store_.readText(key(p)).value_or(toQString(fallbackAs<std::string_view>(p)));
}

bool Preferences::boolean(Pref p) const
{
    return store_.readBool(key(p)).value_or(fallbackAs<bool>(p));
}

qint64 Preferences::integer(Pref p) const
{
    return store_.readInteger(key(p)).value_or(fallbackAs<qint64>(p));
}

double Preferences::real(Pref p) const
{
    return store_.readReal(key(p)).value_or(fallbackAs<double>(p));
}

bool Preferences::write(Pref p, const QVariant& value)
{
    store_.setValue(key(p), value);
    // setValue returns nothing, so the outcome is asked for at once, before another write can
    // replace it.
    return store_.lastWriteOk();
}

bool Preferences::setText(Pref p, const QString& value)
{
    return write(p, value);
}
bool Preferences::setBoolean(Pref p, bool value)
{
    return write(p, value);
}
bool Preferences::setInteger(Pref p, qint64 value)
{
    return write(p, QVariant::fromValue(value));
}
bool Preferences::setReal(Pref p, double value)
{
    return write(p, value);
}

OSCDestinationType Preferences::oscDestinationType() const
{
    // The byte array needs a name: the string_view below points into it and would dangle if it
    // were a temporary.
    const QByteArray stored = text(Pref::oscDestinationType).toUtf8();
    if (const auto chosen =
            fromRawText<OSCDestinationType>(std::string_view(stored.constData(), std::size_t(stored.size()))))
        return *chosen;
    // Reached with the table's empty default too. A workspace of nothing but spaces is trimmed to
    // empty and gives generic.
    return text(Pref::qlabOSCWorkspace).trimmed().isEmpty() ? OSCDestinationType::generic
                                                            : OSCDestinationType::qlab;
}

} // namespace tarnwick
