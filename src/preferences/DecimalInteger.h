#pragma once
// The one integer text rule shared by stored settings and typed time fields.
#include <QStringView>
#include <QtGlobal>

#include <limits>
#include <optional>

namespace tarnwick {

// An optional single "+" or "-", then one or more ASCII digits, nothing else; nothing when the
// value does not fit in 64 bits. Hand-rolled because QString::toLongLong accepts surrounding
// white space.
inline std::optional<qint64> decimalInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i == text.size()) return std::nullopt;
    // Accumulated on the negative side, which holds one more value than the positive side.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    qint64 result = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c - u'0';
        if (result < (lowest + digit) / 10) return std::nullopt;
        result = result * 10 - digit;
    }
    if (negative) return result;
    if (result == lowest) return std::nullopt;
    return -result;
}

} // namespace tarnwick
