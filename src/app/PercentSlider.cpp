/*
 * Makes a slider report its value to assistive technology as a spoken phrase. The first slider
 * built registers a factory with QAccessible; when an accessible interface is wanted for a slider,
 * the factory wraps it in an adapter. The adapter takes its value text from spokenValue(), which
 * runs the function given to the constructor, and passes numbers and changes straight to the
 * slider.
 */
#include "app/PercentSlider.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace tarnwick {
namespace {

class PercentSliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit PercentSliderAccessible(PercentSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider)
    {
    }
    PercentSlider* slider() const { return static_cast<PercentSlider*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The value interface is the second base class, so the cast shifts the pointer to that
        // part; a plain `this` would give the wrong address through void*.
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) return slider()->spokenValue();
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant& value) override
    {
        // A value that is not a number leaves the slider alone; one out of range is clamped by
        // setValue.
        bool ok = false;
        const int v = value.toInt(&ok);
        if (ok) slider()->setValue(v); // emits valueChanged, which stores the setting
    }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }
};

QAccessibleInterface* percentSliderFactory(const QString& className, QObject* object)
{
    // The name must match the meta-object's, namespace included. Null lets Qt go on to other
    // factories or its own interface.
    if (className == QLatin1String("tarnwick::PercentSlider") && object && object->isWidgetType())
        return new PercentSliderAccessible(static_cast<PercentSlider*>(object));
    return nullptr;
}

} // namespace

PercentSlider::PercentSlider(const QString& accessibleName, SpokenValue spoken, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), spoken_(spoken)
{
    // The static initialiser runs once per process, so further sliders don't install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(percentSliderFactory);
        return true;
    }();
    (void)installed;
    setAccessibleName(accessibleName);
    setSingleStep(1);
    setPageStep(5);
    connect(this, &QSlider::valueChanged, this, [this] {
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent event(this, value());
            QAccessible::updateAccessibility(&event);
        }
    });
}

QString PercentSlider::spokenValue() const
{
    // Called without a null check: every slider needs a real function.
    return QString::fromStdString(spoken_(value()));
}

} // namespace tarnwick
