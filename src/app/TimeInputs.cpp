/*
 * Builds a row of three text fields for hours, minutes and seconds and passes their contents on as
 * raw text, without parsing or range checks. User edits go out through edited() with all three
 * texts, Return through submitted(), and setFields writes values back.
 */
#include "app/TimeInputs.h"

#include "app/AppStyle.h"
#include "app/LengthLimit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace tarnwick {

void setTextIfChanged(QLineEdit* edit, const QString& text)
{
    // QLineEdit::setText moves the cursor to the end and clears the selection, so writing the same
    // text back would disturb someone typing.
    if (edit->text() != text) edit->setText(text);
}

TimeInputs::TimeInputs(const QString& label, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    hours_ = makeField(label, QStringLiteral("Hours"));
    minutes_ = makeField(label, QStringLiteral("Minutes"));
    seconds_ = makeField(label, QStringLiteral("Seconds"));
    auto colon = [this] {
        auto* text = new QLabel(QStringLiteral(":"), this);
        style::setSecondary(text);
        text->setAccessibleName(QString()); // punctuation only
        return text;
    };
    row->addWidget(hours_);
    row->addWidget(colon());
    row->addWidget(minutes_);
    row->addWidget(colon());
    row->addWidget(seconds_);
}

QLineEdit* TimeInputs::makeField(const QString& label, const QString& name)
{
    auto* field = new QLineEdit(this);
    field->setPlaceholderText(name);
    field->setAccessibleName(label + QLatin1Char(' ') + name);
    field->setFont(style::monospacedDigits());
    field->setAlignment(Qt::AlignCenter);
    field->setFixedWidth(56);
    limitLength(field, 32);
    // textEdited fires for user edits but not for setText, so setFields never echoes back as
    // edited().
    connect(field, &QLineEdit::textEdited, this, [this] { emit edited(fields()); });
    connect(field, &QLineEdit::returnPressed, this, &TimeInputs::submitted);
    return field;
}

TimeFields TimeInputs::fields() const
{
    return {hours_->text(), minutes_->text(), seconds_->text()};
}

void TimeInputs::setFields(const TimeFields& fields)
{
    setTextIfChanged(hours_, fields.hours);
    setTextIfChanged(minutes_, fields.minutes);
    setTextIfChanged(seconds_, fields.seconds);
}

} // namespace tarnwick
