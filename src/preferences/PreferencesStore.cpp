/*
 * Turns stored variants into typed values under strict rules, giving nothing instead of a
 * converted guess. The static as... functions decide by the variant's exact type and parse text
 * only in the forms they accept. The read... members fetch a value by key and pass it to the
 * matching function, so a stored value and a snapshot entry are judged alike.
 */
#include "preferences/PreferencesStore.h"

#include "preferences/DecimalInteger.h"

#include <QMetaType>

#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

// QChar::isDigit would also accept the decimal digits of other scripts.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Sign, digits with an optional fraction (or a bare fraction), an optional exponent; the whole
// text. Exponents are accepted because Qt writes large and tiny doubles that way.
bool isDecimalReal(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
    // Counts digits on both sides of the point together, so "5." and ".5" pass while "." and "-"
    // fail the check below.
    qsizetype digits = 0;
    while (i < n && isAsciiDigit(text[i]))
        ++i, ++digits;
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isAsciiDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
        qsizetype exponentDigits = 0;
        while (i < n && isAsciiDigit(text[i]))
            ++i, ++exponentDigits;
        // An exponent mark needs at least one digit after it: "1e5" passes, "1e" and "1e+" do not.
        if (exponentDigits == 0) return false;
    }
    // Anything left over, such as a trailing space or a unit, makes the text no number.
    return i == n;
}

bool isString(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QString;
}

} // namespace

// Text must match exactly: "True", "1" and "" give nothing, and so does a stored integer 1.
std::optional<bool> PreferencesStore::asBool(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::Bool) return value.toBool();
    if (isString(value)) {
        const QString text = value.toString();
        if (text == u"true") return true;
        if (text == u"false") return false;
    }
    return std::nullopt;
}

std::optional<qint64> PreferencesStore::asInteger(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        // A value above the signed maximum would turn negative in the cast below, so it is
        // refused.
        if (v > qulonglong(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(v);
    }
    case QMetaType::QString:
        return decimalInteger(value.toString());
    // Doubles land here as well: a stored 5.0 is not read as the integer 5.
    default:
        return std::nullopt;
    }
}

std::optional<double> PreferencesStore::asReal(const QVariant& value)
{
    double result = 0;
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        result = value.toDouble();
        break;
    case QMetaType::QString: {
        const QString text = value.toString();
        if (!isDecimalReal(text)) return std::nullopt;
        bool ok = false;
        result = text.toDouble(&ok); // always the C locale
        // Well-formed text can still be out of range: "1e999" passes isDecimalReal and fails here.
        if (!ok) return std::nullopt;
        break;
    }
    default:
        return std::nullopt;
    }
    // Catches an infinity or NaN that was stored as a double and so never went through the text
    // checks.
    if (!std::isfinite(result)) return std::nullopt;
    return result;
}

std::optional<QString> PreferencesStore::asText(const QVariant& value)
{
    if (isString(value)) return value.toString();
    return std::nullopt;
}

std::optional<QDateTime> PreferencesStore::asDate(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime();
    return std::nullopt;
}

std::optional<bool> PreferencesStore::readBool(const QString& key) const
{
    // An absent key comes back as an invalid QVariant, whose type matches no accepted kind, so it
    // needs no separate test. The other reads rely on the same thing.
    return asBool(value(key));
}
std::optional<qint64> PreferencesStore::readInteger(const QString& key) const
{
    return asInteger(value(key));
}
std::optional<double> PreferencesStore::readReal(const QString& key) const
{
    return asReal(value(key));
}
std::optional<QString> PreferencesStore::readText(const QString& key) const
{
    return asText(value(key));
}
std::optional<QDateTime> PreferencesStore::readDate(const QString& key) const
{
    return asDate(value(key));
}

} // namespace tarnwick
