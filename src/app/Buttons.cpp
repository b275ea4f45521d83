/*
 * Makes buttons owned by the given parent and icons returned by value, and keeps no state between
 * calls. The prominent button starts as a bordered one and is restyled afterwards, so the width
 * and default-button rules are set in one place. Icons come from the desktop theme first; the
 * drawing code runs only when the theme has none.
 */
#include "app/Buttons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace tarnwick {

QPushButton* borderedButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    // In a dialog Qt makes push buttons auto-default, which lets the Enter key press one of them
    // unasked.
    button->setAutoDefault(false);
    // The platform style hugs the text; a little air makes the label readable at a glance.
    button->setMinimumWidth(button->sizeHint().width() + 16);
    return button;
}

QPushButton* prominentButton(const QString& text, QWidget* parent)
{
    auto* button = borderedButton(text, parent);
    const QPalette palette = button->palette();
    const QColor accent = palette.color(QPalette::Highlight);
    const QColor pressed = accent.darker(115);
    // As tall as its bordered neighbours, so a row of buttons lines up.
    const int height = button->sizeHint().height();
    // The height was read before this call because a style sheet replaces the platform's drawing
    // and its size hint. The pressed colour serves as both the border and the fill while the
    // button is down.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 4px;"
                       " padding: 0 12px; }"
                       "QPushButton:pressed { background: %3; }"
                       "QPushButton:focus { border: 2px solid %4; }")
            .arg(accent.name(), palette.color(QPalette::HighlightedText).name(), pressed.name(),
                 palette.color(QPalette::WindowText).name()));
    button->setFixedHeight(height);
    return button;
}

QIcon symbolIcon(Symbol symbol, const QColor& colour)
{
    const char* themeName = symbol == Symbol::play    ? "media-playback-start"
                            : symbol == Symbol::pause ? "media-playback-pause"
                                                      : "list-remove";
    QIcon themed = QIcon::fromTheme(QString::fromLatin1(themeName));
    if (!themed.isNull()) return themed;

    QIcon icon;
    // Shapes are laid out on a 24-unit square and scaled to each size: at 48 the factor is 2, so
    // the play triangle's left edge at 7 falls on pixel 14.
    for (int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 24.0, size / 24.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        if (symbol == Symbol::play) {
            QPainterPath path;
            path.moveTo(7, 4.5);
            path.lineTo(19.5, 12);
            path.lineTo(7, 19.5);
            path.closeSubpath();
            painter.drawPath(path);
        } else if (symbol == Symbol::pause) {
            painter.drawRoundedRect(QRectF(6, 4.5, 4.2, 15), 1.2, 1.2);
            painter.drawRoundedRect(QRectF(13.8, 4.5, 4.2, 15), 1.2, 1.2);
        } else {
            painter.setPen(QPen(colour, 1.8));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QPointF(12, 12), 8.5, 8.5);
            painter.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(8, 12), QPointF(16, 12));
        }
        // The painter has to let go of the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace tarnwick
