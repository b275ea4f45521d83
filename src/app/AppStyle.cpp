#include "app/AppStyle.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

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

double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor legibleOn(const QColor& colour, const QColor& background, const QColor& text)
{
    // Move towards the theme's own text colour in small steps until the line reads as normal
    // text; the text colour itself is the last resort.
    for (int step = 0; step <= 20; ++step) {
        const double t = step / 20.0;
        const QColor mixed = QColor::fromRgbF(float(colour.redF() * (1 - t) + text.redF() * t),
                                              float(colour.greenF() * (1 - t) + text.greenF() * t),
                                              float(colour.blueF() * (1 - t) + text.blueF() * t));
        if (contrastRatio(mixed, background) >= minimumContrast) return mixed;
    }
    return text;
}

namespace {

// The palette a label's colour is worked out from: its parent's, never the label's own. The
// label's palette holds the colour of its previous state; reading it back blended the text a
// little closer to the background at every refresh and left a recovered line tinted red.
QPalette basePalette(const QWidget* widget)
{
    if (!widget) return QApplication::palette();
    if (const QWidget* parent = widget->parentWidget()) return parent->palette();
    return QApplication::palette(widget);
}

QColor secondaryFrom(const QPalette& palette)
{
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    // Between text and background, but never below normal text contrast.
    const QColor mixed = QColor::fromRgbF((text.redF() * 0.58f + window.redF() * 0.42f),
                                          (text.greenF() * 0.58f + window.greenF() * 0.42f),
                                          (text.blueF() * 0.58f + window.blueF() * 0.42f));
    return legibleOn(mixed, window, text);
}

QColor errorFrom(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    const bool dark = window.lightnessF() < 0.5;
    const QColor red = dark ? QColor(0xff, 0x6b, 0x61) : QColor(0xc4, 0x2b, 0x1c);
    return legibleOn(red, window, palette.color(QPalette::WindowText));
}

enum class Tone { secondary, error };

// Keeps a label in its tone when the theme changes under it: the colour is set on the label, so
// a new palette from the desktop or the parent would otherwise leave the old theme's colour.
class ToneKeeper : public QObject {
public:
    explicit ToneKeeper(QLabel* label) : QObject(label), label_(label) { label->installEventFilter(this); }

    void apply(Tone tone)
    {
        tone_ = tone;
        reapply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == label_ && !applying_ &&
            (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
            reapply();
        return false;
    }

private:
    void reapply()
    {
        const QPalette base = basePalette(label_);
        const QColor colour = tone_ == Tone::error ? errorFrom(base) : secondaryFrom(base);
        if (label_->palette().color(QPalette::WindowText) == colour) return;
        applying_ = true;
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, colour);
        label_->setPalette(palette);
        applying_ = false;
    }

    QLabel* label_;
    Tone tone_ = Tone::secondary;
    bool applying_ = false;
};

void applyTone(QLabel* label, Tone tone)
{
    ToneKeeper* keeper = nullptr;
    for (QObject* child : label->children())
        if ((keeper = dynamic_cast<ToneKeeper*>(child))) break;
    if (!keeper) keeper = new ToneKeeper(label);
    keeper->apply(tone);
}

} // namespace

QColor secondaryText(const QWidget* widget)
{
    return secondaryFrom(widget ? widget->palette() : QApplication::palette());
}

QColor errorText(const QWidget* widget)
{
    return errorFrom(widget ? widget->palette() : QApplication::palette());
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
    applyTone(label, Tone::secondary);
}

void setError(QLabel* label)
{
    applyTone(label, Tone::error);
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
