#pragma once
// A one-time copy of the controller's settings from the earlier edition's preferences file,
// run at start-up before any window reads them.
#include "preferences/PreferencesStore.h"

#include <QString>

#include <array>
#include <string_view>

namespace tarnwick::LegacyPreferences {

// The keys copied, in the order they are copied: the thirty keys of the preference table that the
// earlier edition had (the output window's three are newer).
inline constexpr std::array<std::string_view, 30> keys{
    "faceColor",
    "panelColor",
    "tickColor",
    "handColor",
    "handStyle",
    "tickStyle",
    "numeralStyle",
    "showSecondsHand",
    "secondsHandMotion",
    "hideSecondsAtHighSpeed",
    "secondsHandThreshold",
    "faceShape",
    "squareFaceSize",
    "squareTickLayout",
    "squareRoundedCorners",
    "squareCornerRadius",
    "settingsSidebarWidth",
    "syphonEnabled",
    "flipSyphonVertically",
    "syphonDigitalEnabled",
    "flipSyphonDigital",
    "syphonImageEnabled",
    "flipSyphonImage",
    "oscReceiveEnabled",
    "oscSendEnabled",
    "oscListenPort",
    "oscDestinationHost",
    "oscDestinationPort",
    "oscDestinationType",
    "qlabOSCWorkspace",
};

// Written once the copy has been made; while it reads as true the copy never runs again.
inline constexpr std::string_view markerKey = "didMigrateQuillfieldPreferences";

// Copies each key the earlier edition's file (an INI file at `legacyPath`; missing means empty)
// holds and `defaults` does not, with its stored form unchanged, then sets the marker. An empty
// `domain` (no application id) skips everything, marker included.
void migrate(PreferencesStore& defaults, const QString& domain, const QString& legacyPath);

} // namespace tarnwick::LegacyPreferences

namespace tarnwick {

// The earlier edition's file for a build setting: a relative setting is under the user's
// configuration folder ($XDG_CONFIG_HOME), an absolute one is used as it is (both cleaned of
// "." and ".." parts). Empty when the setting is.
QString legacyPreferencesPath(const QString& setting);
// The same for this build's setting.
QString legacyPreferencesPath();

} // namespace tarnwick
