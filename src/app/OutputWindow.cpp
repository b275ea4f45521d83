#include "app/OutputWindow.h"

#include "app/HiddenFromAccessibility.h"
#include "face/ColorText.h"
#include "face/FacePainter.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

namespace tarnwick {
namespace {

// The readout's line box is the same for every time: the figures are monospaced.
const QString sampleText = QStringLiteral("00:00:00");

} // namespace

OutputWindow::OutputWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("Tarnwick Output"));
    setObjectName(QStringLiteral("output"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The picture repeats what the main window's readout says.
    hideFromAccessibility(this);
    idleCursor_.setSingleShot(true);
    idleCursor_.setInterval(idleCursorMs);
    connect(&idleCursor_, &QTimer::timeout, this, [this] { setCursor(Qt::BlankCursor); });
}

void OutputWindow::placeOn(QScreen* screen)
{
    if (!screen) return;
    const QRect area = screen->geometry();
    if (this->screen() == screen && isFullScreen() && geometry() == area && isVisible()) return;
    // A full-screen window keeps its screen until it is a normal window again; window managers
    // ignore a move made while it is full screen.
    const bool opening = !isVisible();
    if (isFullScreen()) setWindowState(windowState() & ~Qt::WindowFullScreen);
    setScreen(screen);
    setGeometry(area);
    showFullScreen();
    if (opening) {
        raise();
        activateWindow();
    }
}

QColor OutputWindow::backgroundColor() const
{
    // Black where no panel colour is set: a projector shows nothing around the face, and on a dark
    // stage the clock floats in the dark rather than in a lit grey rectangle.
    return panel_.alpha() > 0 ? QColor(panel_.red(), panel_.green(), panel_.blue()) : QColor(Qt::black);
}

QColor OutputWindow::readoutColor() const
{
    // Black or white, whichever reads better on the background: the face's own ink rule.
    const QColor b = backgroundColor();
    return toQColor(ink({b.redF(), b.greenF(), b.blueF()}));
}

void OutputWindow::relayout()
{
    const qreal em = TextPathCache::referencePixelSize;
    layout_ = output::layout(QSizeF(size()), readoutShown_, text_.lineHeight(em) / em,
                             text_.advance(sampleText, em) / em);
    canvas_.setGeometry(size(), devicePixelRatioF(), layout_.face);
}

QRect OutputWindow::readoutBox() const
{
    return layout_.readout.toAlignedRect().adjusted(-2, -2, 2, 2);
}

void OutputWindow::showFrame(const ClockFace& face, const QString& readoutText)
{
    const QRegion dirty = canvas_.setFace(face);
    if (!dirty.isEmpty()) update(dirty);
    if (readoutText != readoutText_) {
        readoutText_ = readoutText;
        if (readoutShown_) update(readoutBox());
    }
}

void OutputWindow::setReadoutShown(bool shown)
{
    if (shown == readoutShown_) return;
    readoutShown_ = shown;
    relayout(); // the face makes room for the readout or takes it back
    update();
}

void OutputWindow::setPanelColor(const QColor& color)
{
    if (color == panel_) return;
    panel_ = color;
    canvas_.invalidateBackdrop();
    update();
}

void OutputWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void OutputWindow::paintEvent(QPaintEvent* event)
{
    // The screen's pixel ratio may have changed since the last frame (a move to another screen).
    canvas_.setGeometry(size(), devicePixelRatioF(), layout_.face);
    QPainter painter(this);
    const QColor background = backgroundColor();
    canvas_.paint(painter, event->region(),
                  [&](QPainter& p, QSizeF area) { p.fillRect(QRectF(QPointF(0, 0), area), background); });
    if (readoutShown_ && !readoutText_.isEmpty() && event->region().intersects(readoutBox())) {
        painter.setRenderHint(QPainter::Antialiasing);
        text_.drawCentred(painter, readoutText_, layout_.readout.center(), layout_.readoutSize,
                          readoutColor());
    }
    ++paintedFrames_;
}

void OutputWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape, or the key that opened it (Ctrl+Shift+F) while it has the focus.
    const bool toggle =
        event->key() == Qt::Key_F && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
    if ((event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) || toggle) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OutputWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit closeRequested();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void OutputWindow::mouseMoveEvent(QMouseEvent* event)
{
    // Moving brings the pointer back; it goes again after the idle time.
    if (cursor().shape() == Qt::BlankCursor) unsetCursor();
    idleCursor_.start();
    QWidget::mouseMoveEvent(event);
}

void OutputWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    idleCursor_.start();
}

void OutputWindow::closeEvent(QCloseEvent* event)
{
    // Never refused: quitting closes every window first, and a refusal would cancel the quit. A
    // close from the window system (the desktop's close shortcut) is the operator closing it, which
    // the owner records; the program's own closes (quitting) leave the setting as it is.
    event->accept();
    if (event->spontaneous()) emit closeRequested();
}

} // namespace tarnwick
