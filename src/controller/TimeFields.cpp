#include "controller/TimeFields.h"

#include "preferences/DecimalInteger.h"

#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

std::optional<qint64> inRange(const QString& text, qint64 highest)
{
    const auto v = decimalInteger(text);
    if (!v || *v < 0 || *v > highest) return std::nullopt;
    return v;
}

QString twoDigits(qint64 v)
{
    return QString::asprintf("%02lld", static_cast<long long>(v));
}

} // namespace

TimeFields TimeFields::fromSeconds(qint64 n)
{
    return {twoDigits(n / 3600), twoDigits(n / 60 - (n / 3600) * 60), twoDigits(n % 60)};
}

std::optional<qint64> TimeFields::value() const
{
    const auto h = inRange(hours, 23);
    const auto m = inRange(minutes, 59);
    const auto s = inRange(seconds, 59);
    if (!h || !m || !s) return std::nullopt;
    return *h * 3600 + *m * 60 + *s;
}

QString TimeFields::text() const
{
    return hours + u':' + minutes + u':' + seconds;
}

QString TimeFields::timeText(double seconds)
{
    // Converting a non-finite or out-of-range double to an integer is undefined; a corrupt
    // reading shows a clamped time instead of bringing the program down.
    qint64 whole = 0;
    if (std::isnan(seconds))
        whole = 0;
    else if (seconds >= 9.2e18)
        whole = std::numeric_limits<qint64>::max();
    else if (seconds <= -9.2e18)
        whole = std::numeric_limits<qint64>::min();
    else
        whole = static_cast<qint64>(seconds);
    return fromSeconds(whole).text();
}

} // namespace tarnwick
