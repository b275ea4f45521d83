#pragma once
// The settings sidebar's state: the selected tab, the width the operator chose (kept) and a drag of
// the divider in progress (not kept until it ends).
#include "base/EnumText.h"
#include "preferences/PrefKey.h"
#include "preferences/Preferences.h"

#include <QByteArray>

#include <optional>

namespace tarnwick {

class ClockController;

namespace prefs {
inline constexpr PrefKey<double> settingsSidebarWidth{u"settingsSidebarWidth", 440.0};
// Where the main window was and how large, as the window system's own record (base64); empty until
// the window has been closed once.
inline constexpr PrefKey<std::string_view> mainWindowGeometry{u"mainWindowGeometry", ""};
} // namespace prefs

class SidebarState {
public:
    enum class Tab { time, appearance, settings, osc };

    SidebarState(ClockController& hub, PreferencesStore& store);

    Tab selectedTab() const { return selectedTab_; }
    void setSelectedTab(Tab tab);
    double preferredWidth() const;
    void setPreferredWidth(double width);
    // The main window's place and size, kept between starts; empty when none was kept.
    QByteArray windowGeometry() const;
    void setWindowGeometry(const QByteArray& geometry);
    std::optional<double> dragOrigin() const { return dragOrigin_; }
    std::optional<double> draggedWidth() const { return draggedWidth_; }
    void setDrag(std::optional<double> origin, std::optional<double> width);

private:
    ClockController& hub_;
    Preferences prefs_;
    Tab selectedTab_ = Tab::time;
    std::optional<double> dragOrigin_;
    std::optional<double> draggedWidth_;
};

template <> struct EnumCases<SidebarState::Tab> {
    static constexpr std::array<std::pair<SidebarState::Tab, std::string_view>, 4> list{{
        {SidebarState::Tab::time, "Time"},
        {SidebarState::Tab::appearance, "Appearance"},
        {SidebarState::Tab::settings, "Settings"},
        {SidebarState::Tab::osc, "OSC"},
    }};
};

} // namespace tarnwick
