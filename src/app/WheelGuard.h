#pragma once
// The usual desktop rule for scrolling: a pop-up menu, spin box or slider inside a scrolling area
// takes the mouse wheel only once it has the keyboard focus; until then the wheel scrolls the area.
// Without it, scrolling a tab with the pointer passing over a control changed that control (a rate,
// a live server's port, the numerals) instead of moving the page.
#include <QObject>

namespace tarnwick {

class WheelGuard : public QObject {
    Q_OBJECT

public:
    // Watches every widget of the application for as long as it lives.
    explicit WheelGuard(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tarnwick
