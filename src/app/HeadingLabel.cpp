/*
 * Gives labels the accessible role of a heading, with the label's current text as their name. The
 * first HeadingLabel constructed installs the factory that Qt asks for accessible interfaces.
 */
#include "app/HeadingLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace tarnwick {
namespace {

class HeadingAccessible final : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Heading) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* headingFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("tarnwick::HeadingLabel") && object && object->isWidgetType())
        return new HeadingAccessible(static_cast<QLabel*>(object));
    // Null tells Qt this factory doesn't handle the object, so it goes on looking elsewhere.
    return nullptr;
}

} // namespace

HeadingLabel::HeadingLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // A function-local static runs its initialiser once, however many labels are made.
    static const bool installed = [] {
        QAccessible::installFactory(headingFactory);
        return true;
    }();
    (void)installed;
}

} // namespace tarnwick
