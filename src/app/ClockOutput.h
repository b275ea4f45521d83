#pragma once
// The output window's life. It opens and closes the window as the output settings say, keeps
// it full screen on its screen while screens come and go (on the primary screen while its own is
// unplugged, back on its own when that returns, hidden while no real screen is left) and hands it
// each display frame.
#include "app/OutputScreens.h"
#include "clock/ClockTime.h"
#include "face/ClockFace.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QScreen>

#include <memory>
#include <vector>

namespace tarnwick {

class Appearance;
class ClockController;
class OutputSettings;
class OutputWindow;
class StateBadgeOverlay;

class ClockOutput : public QObject {
    Q_OBJECT

public:
    // The window shows the hub's clock in the appearance's face.
    ClockOutput(OutputSettings& settings, const ClockController& hub, const Appearance& appearance,
                QObject* parent = nullptr);
    ~ClockOutput() override;

    // Opens, closes or moves the window and shows or hides its readout, as the settings say.
    void sync();
    // One display frame; nothing happens while the window is not shown.
    void showFrame(const ClockTime::Reading& reading, const ClockFace& face, const QColor& panel);
    // The screens as they are now. Qt's screenAdded, screenRemoved and primaryScreenChanged pass
    // QGuiApplication::screens() here; tests pass lists of their own to play a screen going away.
    void screensChanged(const QList<QScreen*>& screens);
    // Hides the window for good without touching the settings: the program is ending, and the
    // output opens again at the next start if it was open.
    void closeForExit();

    // The window once it has been opened (null before), and whether it is on a screen now.
    OutputWindow* window() const { return window_.get(); }
    // The state badges over the window (null before it has been opened).
    StateBadgeOverlay* badges() const { return badges_; }
    bool isShown() const;
    QScreen* screen() const { return placed_; }
    const QList<QScreen*>& screens() const { return screens_; }

    // The screens described by value, the primary one marked.
    static std::vector<ScreenInfo> describe(const QList<QScreen*>& screens);

signals:
    // The window was opened, closed or moved, or the list of screens changed: menus follow.
    void placementChanged();

private:
    void place();

    OutputSettings& settings_;
    const ClockController& hub_;
    const Appearance& appearance_;
    std::unique_ptr<OutputWindow> window_;
    StateBadgeOverlay* badges_ = nullptr; // a child of the window
    QList<QScreen*> screens_;
    QPointer<QScreen> placed_;
    QMetaObject::Connection placedGeometry_;
    bool exiting_ = false;
};

} // namespace tarnwick
