#include "app/ClockOutput.h"

#include "app/OutputWindow.h"
#include "app/StateBadgeOverlay.h"
#include "clock/ClockCourse.h"
#include "clock/StateBadges.h"
#include "clock/TimeSource.h"
#include "controller/Appearance.h"
#include "controller/ClockController.h"
#include "controller/OutputSettings.h"

#include <QGuiApplication>

namespace tarnwick {

ClockOutput::ClockOutput(OutputSettings& settings, const ClockController& hub, const Appearance& appearance,
                         QObject* parent)
    : QObject(parent), settings_(settings), hub_(hub), appearance_(appearance),
      screens_(QGuiApplication::screens())
{
    // screenRemoved arrives while the screen still exists but is already out of the list; the
    // window moves before Qt would move it to a screen of its own choosing.
    const auto follow = [this] { screensChanged(QGuiApplication::screens()); };
    connect(qApp, &QGuiApplication::screenAdded, this, follow);
    connect(qApp, &QGuiApplication::screenRemoved, this, follow);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, follow);
}

ClockOutput::~ClockOutput() = default;

std::vector<ScreenInfo> ClockOutput::describe(const QList<QScreen*>& screens)
{
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!screens.contains(primary)) primary = screens.isEmpty() ? nullptr : screens.first();
    std::vector<ScreenInfo> described;
    described.reserve(std::size_t(screens.size()));
    for (QScreen* s : screens)
        described.push_back({s->name(), s->geometry(), s == primary});
    return described;
}

bool ClockOutput::isShown() const
{
    return window_ && window_->isVisible() && placed_;
}

void ClockOutput::screensChanged(const QList<QScreen*>& screens)
{
    screens_ = screens;
    sync();
    emit placementChanged();
}

void ClockOutput::sync()
{
    if (exiting_) return;
    if (!settings_.windowVisible()) {
        if (window_ && window_->isVisible()) {
            window_->hide();
            placed_ = nullptr;
            emit placementChanged();
        }
        return;
    }
    if (!window_) {
        window_ = std::make_unique<OutputWindow>();
        badges_ = new StateBadgeOverlay(window_.get());
        connect(window_.get(), &OutputWindow::closeRequested, this, [this] {
            settings_.setWindowVisible(false);
            sync();
        });
    }
    window_->setReadoutShown(settings_.showsDigitalReadout());
    place();
}

void ClockOutput::place()
{
    const auto index = screenForOutput(describe(screens_), settings_.screen());
    QScreen* target = index ? screens_[qsizetype(*index)] : nullptr;
    if (!target) {
        // Only Qt's placeholder is left: nothing to show the clock on until a screen returns.
        if (window_->isVisible()) window_->hide();
        placed_ = nullptr;
        emit placementChanged();
        return;
    }
    const bool opening = !window_->isVisible();
    if (placed_ != target) {
        disconnect(placedGeometry_);
        // A screen whose mode changes keeps the window filling it.
        placedGeometry_ = connect(target, &QScreen::geometryChanged, this, [this] { sync(); });
    }
    window_->placeOn(target);
    const bool moved = placed_ != target;
    placed_ = target;
    if (opening) {
        // The first frame at once, not a display tick later.
        const auto reading = hub_.currentReading();
        showFrame(reading, appearance_.clockFace(reading), appearance_.panelBackground());
    }
    if (opening || moved) emit placementChanged();
}

void ClockOutput::showFrame(const ClockTime::Reading& reading, const ClockFace& face, const QColor& panel)
{
    if (!isShown()) return;
    window_->setPanelColor(panel);
    window_->showFrame(face, ClockController::readoutText(reading));
    QStringList badges;
    if (settings_.showsStateBadges()) {
        const TimeSource& time = hub_.timeSource();
        for (const std::string& badge :
             stateBadges(ClockCourse::of(hub_.clock(), time.now(), time.wallNow())))
            badges << QString::fromStdString(badge);
    }
    badges_->setBadges(badges);
}

void ClockOutput::closeForExit()
{
    exiting_ = true;
    disconnect(placedGeometry_);
    // Hidden, not deleted: this may run while Qt walks the list of windows to close them for a
    // quit, and the window must still exist when the walk reaches it.
    if (window_) window_->hide();
    placed_ = nullptr;
}

} // namespace tarnwick
