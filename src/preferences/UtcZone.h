#pragma once

#include <QtGlobal>
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QTimeZone>
#endif

namespace tarnwick {

// The zone for QDateTime values kept in UTC (stored dates, release dates). Qt 6.5 takes a
// lightweight UTC QTimeZone and 6.8 deprecates the Qt::TimeSpec forms; Qt 6.4 has only those
// (its QTimeZone forms give a zone-backed date whose timeSpec() is Qt::TimeZone, not Qt::UTC).
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
inline QTimeZone utcZone()
{
    return QTimeZone(QTimeZone::UTC);
}
#else
constexpr Qt::TimeSpec utcZone()
{
    return Qt::UTC;
}
#endif

} // namespace tarnwick
