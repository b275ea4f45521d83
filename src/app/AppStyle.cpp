/*
 * Derives fonts and colours from the application's font and from the palette of a widget, or of
 * the application when the widget is null. The font functions adjust copies of base(), and the
 * colour functions mix or choose by the palette's Window and WindowText roles. The label setters
 * copy such a colour into the label's own palette once, at the call, so it does not track later
 * palette changes by itself.
 */
#include "app/AppStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QWidget>

namespace tarnwick::style {
namespace {

QFont base()
{
    return QApplication::font();
}

QFont sized(QFont font, double delta)
{
    // pointSizeF() is -1 for a font sized in pixels, so 10 stands in. Results stop at 7: a 9-point
    // base with delta -1 gives 8, a 7.5-point one gives 7 rather than 6.5.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    font.setPointSizeF(std::max(7.0, points + delta));
    return font;
}

// Monospaced text names its family: the generic alias changes when font packages come and go.
QFont monospaced(double delta, QFont::Weight weight)
{
    QFont font = sized(base(), delta);
    const QStringList families = QFontDatabase::families();
    if (families.contains(QStringLiteral("JetBrains Mono")))
        font.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono")});
    else
        font.setFamilies({QStringLiteral("DejaVu Sans Mono")});
    // The hint and fixed pitch steer font matching when none of the named families is installed.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setWeight(weight);
    return font;
}

} // namespace

QFont footnote()
{
    return sized(base(), -1);
}

QFont subheadline(bool medium)
{
    QFont font = base();
    if (medium) font.setWeight(QFont::DemiBold);
    return font;
}

QFont sidebarTitle()
{
    QFont font = sized(base(), 6);
    font.setFamilies({QStringLiteral("DejaVu Serif"), QStringLiteral("Noto Serif"), QStringLiteral("serif")});
    font.setStyleHint(QFont::Serif);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont readout()
{
    return monospaced(4, QFont::Medium);
}

QFont monospacedCaption()
{
    return monospaced(-1, QFont::Normal);
}

QFont monospacedDigits()
{
    return monospaced(0, QFont::Normal);
}

QFont aboutTitle()
{
    QFont font = sized(base(), 9);
    font.setWeight(QFont::Bold);
    return font;
}

bool isDark(const QWidget* widget)
{
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    // A lightness of exactly 0.5 counts as light.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor secondaryText(const QWidget* widget)
{
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    // Halfway between text and background keeps enough contrast in both themes.
    return QColor::fromRgbF((text.redF() * 0.58f + window.redF() * 0.42f),
                            (text.greenF() * 0.58f + window.greenF() * 0.42f),
                            (text.blueF() * 0.58f + window.blueF() * 0.42f));
}

QColor errorText(const QWidget* widget)
{
    return isDark(widget) ? QColor(0xff, 0x6b, 0x61) : QColor(0xc4, 0x2b, 0x1c);
}

// Returns the text colour made translucent, for laying over a background; separatorLine() does
// that blend itself.
QColor separator(const QWidget* widget)
{
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    QColor text = palette.color(QPalette::WindowText);
    text.setAlphaF(isDark(widget) ? 0.22f : 0.16f);
    return text;
}

void setSecondary(QLabel* label)
{
    QPalette palette = label->palette();
    // secondaryText() starts from the label's present WindowText, so a second call on the same
    // label blends again: black on white becomes grey 0.42, then about 0.66.
    palette.setColor(QPalette::WindowText, secondaryText(label));
    label->setPalette(palette);
}

void setError(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, errorText(label));
    label->setPalette(palette);
}

QLabel* footnoteLabel(QWidget* parent, bool error)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(footnote());
    label->setWordWrap(true);
    if (error)
        setError(label);
    else
        setSecondary(label);
    return label;
}

void setPlainInformativeText(QMessageBox* box, const QString& text)
{
    // The label is looked up by its object name after the text is set, because the message box
    // creates it only for an informative text.
    box->setInformativeText(text);
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        return;
    }
    // A toolkit whose message box names its parts otherwise: the main text is plain.
    box->setInformativeText(QString());
    // The message now takes the place of the box's main text.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
}

QWidget* separatorLine(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    // Blend the separator over the window colour: autoFill paints opaquely.
    const QColor window = palette.color(QPalette::Window);
    const QColor over = separator(parent);
    // With a white window, black text and alpha 0.16, each channel becomes 1 × 0.84 + 0 × 0.16 =
    // 0.84.
    const double a = over.alphaF();
    palette.setColor(QPalette::Window, QColor::fromRgbF(float(window.redF() * (1 - a) + over.redF() * a),
                                                        float(window.greenF() * (1 - a) + over.greenF() * a),
                                                        float(window.blueF() * (1 - a) + over.blueF() * a)));
    line->setPalette(palette);
    return line;
}

} // namespace tarnwick::style
