#pragma once
// The clock's state badges ("Paused", "2×", "Catching up" ...) in the top-left corner of the output
// window, drawn by a child widget of their own over the window's picture, so the picture's own
// painting is untouched and only the badges repaint when they change.
#include <QStringList>
#include <QWidget>

namespace tarnwick {

class StateBadgeOverlay : public QWidget {
    Q_OBJECT

public:
    explicit StateBadgeOverlay(QWidget* window);

    // Shown while there are badges; repaints only when they changed.
    void setBadges(const QStringList& badges);
    const QStringList& badges() const { return badges_; }
    // The colour of a badge's plate (the text is white on it).
    static QColor plateColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QStringList badges_;
};

} // namespace tarnwick
