#include "controller/EnteredSpeed.h"

#include "clock/ClockTime.h"

#include <regex>
#include <string>

namespace tarnwick {

namespace {

// libstdc++'s regex matcher recurses once per character, so a text of tens of thousands of
// digits (a remote command can carry that many) would overflow the stack. No multiplier in
// range needs more characters than this, leading zeros and long fractions included
// (EnteredSpeed.AHugePastedTextIsRejectedNotACrash).
constexpr qsizetype longestSpeedText = 256;

} // namespace

std::optional<double> enteredSpeed(const QString& text, const QLocale& locale)
{
    QString normalised = text.trimmed();
    const QString separator = locale.decimalPoint().isEmpty() ? QStringLiteral(".") : locale.decimalPoint();
    normalised.replace(separator, QStringLiteral("."));
    if (normalised.size() > longestSpeedText) return std::nullopt;

    static const std::regex pattern(R"([0-9]+(\.[0-9]+)?|\.[0-9]+)");
    const std::string candidate = normalised.toStdString();
    if (!std::regex_match(candidate, pattern)) return std::nullopt;

    bool ok = false;
    const double m = normalised.toDouble(&ok); // always the C locale
    if (!ok || !ClockTime::speedRange.contains(m)) return std::nullopt;
    return m;
}

} // namespace tarnwick
