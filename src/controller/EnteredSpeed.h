#pragma once
// The speed multiplier as typed by the operator (or sent by a remote command).
#include <QLocale>
#include <QString>

#include <optional>

namespace tarnwick {

// Plain decimal digits with an optional fraction, in the locale's or the C decimal
// separator, surrounding white space ignored; 0.01 to 1000 inclusive. No sign, exponent or
// digit grouping.
std::optional<double> enteredSpeed(const QString& text, const QLocale& locale = QLocale());

} // namespace tarnwick
