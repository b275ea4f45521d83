/*
 * Shows one colour as a swatch on a push button and edits it through a colour dialog. The well
 * does not adopt a chosen colour itself: openChooser() only emits signals, and the swatch changes
 * when setColor() is called. The dialog starts from color_, so the owner has to keep that current.
 */
#include "app/ColorWell.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace tarnwick {

ColorWell::ColorWell(const QString& accessibleName, QWidget* parent) : QPushButton(parent)
{
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, &ColorWell::openChooser);
}

void ColorWell::setColor(const QColor& color)
{
    // Converted first because QColor's equality also compares the colour spec: an HSV red would
    // otherwise differ from the same red in RGB and repaint.
    QColor opaque = color.toRgb();
    opaque.setAlpha(255);
    if (opaque == color_) return;
    color_ = opaque;
    setAccessibleDescription(color_.name(QColor::HexRgb).toUpper());
    update();
}

QSize ColorWell::sizeHint() const
{
    return {52, 26};
}

void ColorWell::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    painter.setRenderHint(QPainter::Antialiasing);
    // At the hinted 52 by 26 this leaves a swatch of 40 by 16 inside the bevel.
    const QRectF swatch = QRectF(rect()).adjusted(6, 5, -6, -5);
    QPainterPath path;
    path.addRoundedRect(swatch, 3, 3);
    painter.fillPath(path, color_);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.25f);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(path);
}

void ColorWell::openChooser()
{
    // The QPointer clears itself when WA_DeleteOnClose destroys the dialog, so a click either
    // raises the open one or builds a new one.
    if (chooser_) {
        chooser_->raise();
        chooser_->activateWindow();
        return;
    }
    auto* dialog = new QColorDialog(color_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(accessibleName());
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    connect(dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& shown) {
        if (shown.isValid()) emit colorPreviewed(shown);
    });
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& picked) {
        if (picked.isValid()) emit colorPicked(picked);
    });
    connect(dialog, &QDialog::rejected, this, &ColorWell::chooserCancelled);
    chooser_ = dialog;
    dialog->open();
}

} // namespace tarnwick
