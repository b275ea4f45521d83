/*
 * Draws the strip beside the sidebar and turns mouse, key and accessibility input into signals,
 * without changing the width itself. A request leaves as a drag distance, a step or an absolute
 * width, and the result comes back through setWidths, which stores the numbers that the accessible
 * interface reads. A drag lives in two members: pressX_ is set from press to release, and
 * dragging_ becomes true at the first move, so dragEnded follows only a press that moved.
 */
#include "app/SidebarDivider.h"

#include "app/AppStyle.h"
#include "app/SidebarGeometry.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tarnwick {
namespace {

// Presents the divider as an adjustable value: its value is the sidebar width in points, and
// increasing or decreasing moves it one step.
class DividerAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit DividerAccessible(SidebarDivider* divider) : QAccessibleWidget(divider, QAccessible::Slider) {}

    // The downcast holds because dividerFactory builds this interface only for objects whose class
    // name is SidebarDivider.
    SidebarDivider* divider() const { return static_cast<SidebarDivider*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The explicit cast matters: with two base classes the value interface sits at its own
        // address, and a void pointer made from plain this would point at the wrong subobject.
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The spoken value is rounded to whole points, so a width of 440.4 reads as "440 points",
    // while currentValue keeps the fraction.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) return QStringLiteral("Settings sidebar width");
        if (t == QAccessible::Value)
            return QStringLiteral("%1 points").arg(qint64(std::lround(divider()->currentWidth())));
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return divider()->currentWidth(); }
    // Nothing is stored here: the width changes only when setWidths is called afterwards. Values
    // that don't convert to a number, infinities and NaN are dropped without a signal.
    void setCurrentValue(const QVariant& value) override
    {
        bool ok = false;
        const double width = value.toDouble(&ok);
        if (ok && std::isfinite(width)) emit divider()->widthRequested(width);
    }
    QVariant maximumValue() const override { return divider()->maximumWidth(); }
    QVariant minimumValue() const override { return divider()->minimumWidth(); }
    QVariant minimumStepSize() const override { return sidebar::accessibilityStep; }

    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override
    {
        if (name == increaseAction())
            emit divider()->stepRequested(+1);
        else if (name == decreaseAction())
            emit divider()->stepRequested(-1);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Returning null for other classes tells Qt to go on looking for an interface elsewhere.
QAccessibleInterface* dividerFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("tarnwick::SidebarDivider") && object && object->isWidgetType())
        return new DividerAccessible(static_cast<SidebarDivider*>(object));
    return nullptr;
}

} // namespace

SidebarDivider::SidebarDivider(QWidget* parent) : QWidget(parent)
{
    installAccessibility();
    setAccessibleName(QStringLiteral("Settings sidebar width"));
    setToolTip(QStringLiteral("Drag to resize the settings sidebar"));
    setCursor(Qt::SplitHCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedWidth(int(sidebar::dividerWidth));
}

void SidebarDivider::installAccessibility()
{
    // The initialiser of a function-local static runs once, so later dividers skip the
    // registration.
    static const bool installed = [] {
        QAccessible::installFactory(dividerFactory);
        return true;
    }();
    (void)installed;
}

void SidebarDivider::setWidths(double current, double minimum, double maximum)
{
    // Unchanged widths return at once, which keeps repeated layout passes cheap. The members are
    // updated before the event goes out, so a client that answers it by reading back gets the new
    // width and bounds. A change of the bounds alone sends no event.
    if (current == current_ && minimum == minimum_ && maximum == maximum_) return;
    const bool valueChanged = current != current_;
    current_ = current;
    minimum_ = minimum;
    maximum_ = maximum;
    if (valueChanged && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, current_);
        QAccessible::updateAccessibility(&event);
    }
}

void SidebarDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // Keyboard focus shows as a thicker line in the highlight colour. In a strip 10 wide, integer
    // division starts both the 1 and the 2 pixel line at x = 4, so the line doesn't jump when
    // focus changes.
    const QColor line = hasFocus() ? palette().color(QPalette::Highlight) : style::separator(this);
    const int lineWidth = hasFocus() ? 2 : 1;
    painter.fillRect(QRect((width() - lineWidth) / 2, 0, lineWidth, height()), line);
}

void SidebarDivider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Scene coordinates stay put when the strip moves with the sidebar's edge; widget coordinates
    // would shift under the pointer during the drag.
    pressX_ = event->scenePosition().x();
    dragging_ = false;
    event->accept();
}

void SidebarDivider::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressX_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The drag begins with the first movement: a plain click on the strip stores nothing.
    dragging_ = true;
    // The distance is the total since the press, not since the last move: pressed at 600, moves to
    // 570 and then 560 report -30 and -40. A receiver must apply it to the width at the start of
    // the drag.
    emit dragChanged(event->scenePosition().x() - *pressX_);
    event->accept();
}

void SidebarDivider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressX_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    pressX_.reset();
    if (dragging_) {
        dragging_ = false;
        emit dragEnded();
    }
    event->accept();
}

void SidebarDivider::keyPressEvent(QKeyEvent* event)
{
    // The keys move the divider itself: left widens the sidebar, right narrows it.
    switch (event->key()) {
    case Qt::Key_Left:
        emit stepRequested(+1);
        break;
    case Qt::Key_Right:
        emit stepRequested(-1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void SidebarDivider::focusInEvent(QFocusEvent* event)
{
    // The line's colour and thickness depend on focus, so gaining it needs a repaint, as losing it
    // does below.
    update();
    QWidget::focusInEvent(event);
}

void SidebarDivider::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

} // namespace tarnwick
