/*
 * Keeps no copy of the output window's settings: each getter reads the preferences, and each
 * setter goes through one helper that stores the value and then notifies the hub.
 */
#include "controller/OutputSettings.h"

#include "controller/ClockController.h"

namespace tarnwick {

OutputSettings::OutputSettings(ClockController& hub, PreferencesStore& store) : hub_(hub), prefs_(store) {}

template <class T> void OutputSettings::change(const PrefKey<T>& key, const PrefValue<T>& value)
{
    // The store comes first and the hub hears only of a true result, so listeners reread the
    // setting after the write.
    if (prefs_.change(key, value)) hub_.noteChange();
}

bool OutputSettings::windowVisible() const
{
    return prefs_.get(prefs::outputWindowVisible);
}

void OutputSettings::setWindowVisible(bool on)
{
    change(prefs::outputWindowVisible, on);
}

// SettingsFiles compares this name with the key's fallback and writes it to a file only when they
// differ.
QString OutputSettings::screen() const
{
    return prefs_.get(prefs::outputScreen);
}

void OutputSettings::setScreen(const QString& name)
{
    change(prefs::outputScreen, name);
}

bool OutputSettings::showsDigitalReadout() const
{
    return prefs_.get(prefs::outputShowsDigitalReadout);
}

void OutputSettings::setShowsDigitalReadout(bool on)
{
    change(prefs::outputShowsDigitalReadout, on);
}

bool OutputSettings::showsStateBadges() const
{
    return prefs_.get(prefs::outputShowsStateBadges);
}

void OutputSettings::setShowsStateBadges(bool on)
{
    change(prefs::outputShowsStateBadges, on);
}

} // namespace tarnwick
