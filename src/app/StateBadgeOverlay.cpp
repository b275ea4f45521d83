/*
 * Draws a row of rounded text plates over the window it is a child of. setBadges() stores the
 * texts and place() sizes the widget to fit them; paintEvent() then repeats the same measurements
 * to draw them. Every size derives from one unit taken from the window's height, so a resize of
 * the window has to run place() again.
 */
#include "app/StateBadgeOverlay.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tarnwick {
namespace {

// Sizes follow the window's height so the badges read from the back of a room on any screen.
double unitFor(const QWidget* window)
{
    // 3.5 % of the height: 37.8 for a window 1080 high. Below about 343 the floor of 12 applies,
    // which also keeps the font's pixel size above zero.
    return std::max(12.0, window->height() * 0.035);
}

QFont badgeFont(double unit)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(int(unit));
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

StateBadgeOverlay::StateBadgeOverlay(QWidget* window) : QWidget(window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // A child gets no event when its parent is resized, so the overlay watches the window's own.
    window->installEventFilter(this);
    hide();
}

QColor StateBadgeOverlay::plateColor()
{
    return QColor(0xc4, 0x2b, 0x1c);
}

void StateBadgeOverlay::setBadges(const QStringList& badges)
{
    if (badges == badges_) return;
    badges_ = badges;
    place();
    setVisible(!badges_.isEmpty());
    update();
}

bool StateBadgeOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void StateBadgeOverlay::place()
{
    const double unit = unitFor(parentWidget());
    const QFontMetricsF metrics(badgeFont(unit));
    double width = 0;
    // These terms must match paintEvent(): text, 1.2 units of padding and a gap of 0.5, or the
    // last plate is cut off.
    for (const QString& badge : badges_)
        width += metrics.horizontalAdvance(badge) + unit * 1.2 + unit * 0.5;
    // The extra 2 pixels make up for the fractions that int() drops.
    setGeometry(int(unit), int(unit), int(width + 2), int(unit * 2 + 2));
    raise();
}

void StateBadgeOverlay::paintEvent(QPaintEvent*)
{
    const double unit = unitFor(parentWidget());
    const QFont font = badgeFont(unit);
    const QFontMetricsF metrics(font);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    double x = 0;
    for (const QString& badge : badges_) {
        const double w = metrics.horizontalAdvance(badge) + unit * 1.2;
        const QRectF plate(x, 0, w, unit * 2);
        QPainterPath path;
        path.addRoundedRect(plate, unit * 0.4, unit * 0.4);
        painter.fillPath(path, plateColor());
        painter.setPen(Qt::white);
        painter.drawText(plate, Qt::AlignCenter, badge);
        // With a unit of 37.8 and a text 100 wide, the plate is 145.36 wide and the next starts at
        // 164.26.
        x += w + unit * 0.5;
    }
}

} // namespace tarnwick
