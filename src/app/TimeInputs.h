#pragma once
// Three fields for a time of day, "Hours : Minutes : Seconds". Editing changes only the texts;
// return in any field asks for the action the row belongs to.
#include "controller/TimeFields.h"

#include <QWidget>

class QLineEdit;

namespace tarnwick {

class TimeInputs : public QWidget {
    Q_OBJECT

public:
    // `label` prefixes each field's accessible name ("Start" gives "Start Hours" ...).
    explicit TimeInputs(const QString& label, QWidget* parent = nullptr);

    TimeFields fields() const;
    // Rewrites only the texts that differ, so a field being typed in keeps its cursor.
    void setFields(const TimeFields& fields);
    QLineEdit* hours() const { return hours_; }
    QLineEdit* minutes() const { return minutes_; }
    QLineEdit* seconds() const { return seconds_; }

signals:
    void edited(const tarnwick::TimeFields& fields);
    void submitted();

private:
    QLineEdit* makeField(const QString& label, const QString& name);

    QLineEdit* hours_;
    QLineEdit* minutes_;
    QLineEdit* seconds_;
};

// Sets a line edit's text only when it differs (setText moves the cursor and resets undo).
void setTextIfChanged(QLineEdit* edit, const QString& text);

} // namespace tarnwick
