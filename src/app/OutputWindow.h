#pragma once
// The output window: the clock alone, borderless and full screen on one screen, for a projector or
// a backstage monitor. The face is centred as large as the screen allows on the panel colour (black
// when none is set), with the digital readout under it when asked for. The pointer disappears after
// two seconds without movement. Escape or a double-click asks for it to close; it takes keys only
// from its own keyboard focus, never from another window's.
#include "face/ClockFace.h"
#include "face/FaceCanvas.h"
#include "face/OutputLayout.h"
#include "face/TextPathCache.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

class QScreen;

namespace tarnwick {

class OutputWindow : public QWidget {
    Q_OBJECT

public:
    // The pointer hides after this long without movement.
    static constexpr int idleCursorMs = 2000;

    OutputWindow();

    // Full screen on `screen`.
    void placeOn(QScreen* screen);

    // One display frame: the face and the readout's text. Repaints only what changed.
    void showFrame(const ClockFace& face, const QString& readoutText);
    void setReadoutShown(bool shown);
    // Transparent: no panel colour is set, and the window is black.
    void setPanelColor(const QColor& color);

    bool readoutShown() const { return readoutShown_; }
    QColor backgroundColor() const;
    QColor readoutColor() const;
    const output::Layout& currentLayout() const { return layout_; }
    const ClockFace& face() const { return canvas_.face(); }
    const QString& readoutText() const { return readoutText_; }
    QTimer& idleCursorTimer() { return idleCursor_; }
    quint64 paintedFrames() const { return paintedFrames_; }

signals:
    // Escape, a double-click, or the window system's close: the operator wants it closed.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void relayout();
    QRect readoutBox() const;

    FaceCanvas canvas_;
    TextPathCache text_;
    output::Layout layout_;
    QColor panel_ = Qt::transparent;
    bool readoutShown_ = false;
    QString readoutText_;
    QTimer idleCursor_;
    quint64 paintedFrames_ = 0;
};

} // namespace tarnwick
