#pragma once
// The few text styles and colours the windows share, derived from the application's own font
// and palette so they follow the desktop's size and light or dark theme.
#include <QColor>
#include <QFont>

class QLabel;
class QMessageBox;
class QString;
class QWidget;

namespace tarnwick::style {

QFont footnote();                      // small notes and status lines
QFont subheadline(bool medium = true); // group titles
QFont sidebarTitle();                  // the serif product name over the tabs
QFont readout();                       // the HH:MM:SS readout: monospaced, medium
QFont monospacedCaption();             // OSC command lines
QFont monospacedDigits();              // time entry fields and timed-message times
QFont aboutTitle();                    // the About window's title

QColor secondaryText(const QWidget* widget);
QColor errorText(const QWidget* widget);
QColor separator(const QWidget* widget);
bool isDark(const QWidget* widget);

// Normal text contrast: every status line and error reads at least this well on its background.
inline constexpr double minimumContrast = 4.5;
// The contrast of two colours, 1 to 21, from their relative luminance.
double contrastRatio(const QColor& a, const QColor& b);
// `colour`, moved towards the theme's `text` colour as far as it takes to reach minimumContrast
// on `background`.
QColor legibleOn(const QColor& colour, const QColor& background, const QColor& text);

// A footnote label: secondary colour, or red for errors; it wraps rather than widening the sidebar.
// Its text is plain: status lines and errors quote addresses, host names, file names and the
// system's messages, which are never read as markup (OSCControls.OutsideTextIsShownAsItIsNeverAsMarkup).
QLabel* footnoteLabel(QWidget* parent, bool error = false);

// An alert's message, shown as plain text (a message box reads its informative text as markup
// whenever it looks like some).
void setPlainInformativeText(QMessageBox* box, const QString& text);
void setSecondary(QLabel* label);
void setError(QLabel* label);

// A one-pixel line in the separator colour, horizontal across its parent's width.
QWidget* separatorLine(QWidget* parent);

} // namespace tarnwick::style
