#include "app/LengthLimit.h"

#include <QLineEdit>
#include <QToolTip>
#include <QValidator>

namespace tarnwick {
namespace {

// Refuses any text longer than the limit; QLineEdit then undoes the edit and reports it through
// inputRejected (a maximum length would instead keep the first characters without a word).
class LengthValidator final : public QValidator {
public:
    LengthValidator(int maxCharacters, QObject* parent) : QValidator(parent), max_(maxCharacters) {}
    State validate(QString& text, int&) const override { return text.size() > max_ ? Invalid : Acceptable; }

private:
    int max_;
};

} // namespace

QString tooLongMessage(int maxCharacters)
{
    return QStringLiteral("Too long: at most %1 characters fit here.").arg(maxCharacters);
}

void limitLength(QLineEdit* field, int maxCharacters)
{
    field->setValidator(new LengthValidator(maxCharacters, field));
    QObject::connect(field, &QLineEdit::inputRejected, field, [field, maxCharacters] {
        QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), tooLongMessage(maxCharacters),
                           field);
    });
}

} // namespace tarnwick
