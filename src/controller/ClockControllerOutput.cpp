// The output window's settings: open or closed, its screen and its readout. The window itself
// belongs to the main window; the controller keeps what must survive a restart and a settings file.
#include "controller/ClockController.h"

namespace tarnwick {

bool ClockController::outputWindowVisible() const
{
    return prefs_.boolean(Pref::outputWindowVisible);
}

void ClockController::setOutputWindowVisible(bool on)
{
    if (on == outputWindowVisible()) return;
    prefs_.setBoolean(Pref::outputWindowVisible, on);
    notify();
}

QString ClockController::outputScreen() const
{
    return prefs_.text(Pref::outputScreen);
}

void ClockController::setOutputScreen(const QString& name)
{
    if (name == outputScreen()) return;
    prefs_.setText(Pref::outputScreen, name);
    notify();
}

bool ClockController::outputShowsDigitalReadout() const
{
    return prefs_.boolean(Pref::outputShowsDigitalReadout);
}

void ClockController::setOutputShowsDigitalReadout(bool on)
{
    if (on == outputShowsDigitalReadout()) return;
    prefs_.setBoolean(Pref::outputShowsDigitalReadout, on);
    notify();
}

} // namespace tarnwick
