#pragma once
// The output window's settings: open or closed, the screen it belongs on (a name; empty follows the
// primary screen) and whether the digital readout shows under the face. The window itself belongs
// to the main window; these are what must survive a restart and travel in a settings file.
#include "preferences/PrefKey.h"
#include "preferences/Preferences.h"

#include <QString>

namespace tarnwick {

class ClockController;

namespace prefs {
inline constexpr PrefKey<bool> outputWindowVisible{u"outputWindowVisible", false};
inline constexpr PrefKey<std::string_view> outputScreen{u"outputScreen", ""};
inline constexpr PrefKey<bool> outputShowsDigitalReadout{u"outputShowsDigitalReadout", false};
// Small badges on the output window and the web page while the clock is paused, stopped, not at 1x,
// in reverse or catching up.
inline constexpr PrefKey<bool> outputShowsStateBadges{u"outputShowsStateBadges", false};
} // namespace prefs

class OutputSettings {
public:
    OutputSettings(ClockController& hub, PreferencesStore& store);

    // Each is stored at once.
    bool windowVisible() const;
    void setWindowVisible(bool on);
    QString screen() const;
    void setScreen(const QString& name);
    bool showsDigitalReadout() const;
    void setShowsDigitalReadout(bool on);
    bool showsStateBadges() const;
    void setShowsStateBadges(bool on);

private:
    template <class T> void change(const PrefKey<T>& key, const PrefValue<T>& value);

    ClockController& hub_;
    Preferences prefs_;
};

} // namespace tarnwick
