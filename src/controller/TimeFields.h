#pragma once
// A time of day as the operator types it: three texts, checked only when an action applies them.
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tarnwick {

struct TimeFields {
    QString hours;
    QString minutes;
    QString seconds;

    // Each part written with at least two digits ("07", "00").
    static TimeFields fromSeconds(qint64 n);

    // Seconds of day, or nothing unless every text is an optionally signed run of ASCII digits
    // (no spaces) that fits 64 bits, with hours 0-23 and minutes and seconds 0-59.
    std::optional<qint64> value() const;

    // The three texts joined with ":" (HH:MM:SS for fields made by fromSeconds).
    QString text() const;

    // HH:MM:SS of a clock reading, its seconds truncated toward zero.
    static QString timeText(double seconds);

    friend bool operator==(const TimeFields&, const TimeFields&) = default;
};

} // namespace tarnwick
