#pragma once
// A colour well: a button showing a colour that opens a colour chooser without an opacity
// control. The chooser is window-modal and non-blocking; while it is open every colour the operator
// moves through is reported by colorPreviewed(), so what it colours follows; a pick is reported by
// colorPicked(), and Cancel (or closing the chooser) by chooserCancelled().
#include <QColor>
#include <QPointer>
#include <QPushButton>

#include <QColorDialog>

namespace tarnwick {

class ColorWell : public QPushButton {
    Q_OBJECT

public:
    ColorWell(const QString& accessibleName, QWidget* parent = nullptr);

    QColor color() const { return color_; }
    // Shows `color` (opaque); repaints only when it changed.
    void setColor(const QColor& color);
    // The open chooser, if any (tests pick through it as an operator would).
    QColorDialog* chooser() const { return chooser_; }

    QSize sizeHint() const override;

signals:
    void colorPreviewed(const QColor& color);
    void colorPicked(const QColor& color);
    void chooserCancelled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openChooser();

    QColor color_ = Qt::white;
    QPointer<QColorDialog> chooser_;
};

} // namespace tarnwick
