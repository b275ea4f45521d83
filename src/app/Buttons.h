#pragma once
// Button styles the tabs share: the bordered push button of the platform, a prominent variant
// for the main action of a row, and symbol icons from the desktop theme with drawn fallbacks.
#include <QIcon>

class QPushButton;
class QWidget;

namespace tarnwick {

enum class Symbol { play, pause, removeCircle };

QPushButton* borderedButton(const QString& text, QWidget* parent);
QPushButton* prominentButton(const QString& text, QWidget* parent);

// The theme's icon when the desktop has one, otherwise a drawing in `colour`.
QIcon symbolIcon(Symbol symbol, const QColor& colour);

} // namespace tarnwick
