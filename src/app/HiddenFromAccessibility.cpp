/*
 * Marks widgets with a dynamic property, and a factory registered with Qt answers for marked
 * widgets with an interface that is invisible, unfocusable and without text.
 */
#include "app/HiddenFromAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace tarnwick {
namespace {

constexpr const char* hiddenProperty = "tarnwickHiddenFromAccessibility";

class HiddenAccessible final : public QAccessibleWidget {
public:
    // NoRole keeps the widget from being announced as any kind of control.
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

// Asked for every object, most derived class first: the marked ones answer here, whatever they are.
QAccessibleInterface* hiddenFactory(const QString&, QObject* object)
{
    // The widget check comes first because the cast below relies on it. Returning null leaves an
    // unmarked object to the other factories.
    if (object && object->isWidgetType() && object->property(hiddenProperty).toBool())
        return new HiddenAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void hideFromAccessibility(QWidget* widget)
{
    // The static initialiser runs once, so later calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(hiddenFactory);
        return true;
    }();
    (void)installed;
    // Set before the name and description are cleared, so an interface requested because of those
    // changes already finds the mark.
    widget->setProperty(hiddenProperty, true);
    widget->setAccessibleName(QString());
    widget->setAccessibleDescription(QString());
}

bool isHiddenFromAccessibility(const QWidget* widget)
{
    return widget->property(hiddenProperty).toBool();
}

} // namespace tarnwick
