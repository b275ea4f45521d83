/*
 * Holds the sidebar's tab and divider drag in memory, and keeps its width and the window geometry
 * in the preferences. Setters that affect what is shown report to the hub.
 */
#include "controller/SidebarState.h"

#include "controller/ClockController.h"

namespace tarnwick {

SidebarState::SidebarState(ClockController& hub, PreferencesStore& store) : hub_(hub), prefs_(store) {}

void SidebarState::setSelectedTab(Tab tab)
{
    if (selectedTab_ == tab) return;
    selectedTab_ = tab;
    hub_.noteChange();
}

double SidebarState::preferredWidth() const
{
    return prefs_.get(prefs::settingsSidebarWidth);
}

void SidebarState::setPreferredWidth(double width)
{
    prefs_.set(prefs::settingsSidebarWidth, width);
    hub_.noteChange();
}

QByteArray SidebarState::windowGeometry() const
{
    // Base64 is plain ASCII, so the Latin-1 conversions lose nothing either way.
    return QByteArray::fromBase64(prefs_.get(prefs::mainWindowGeometry).toLatin1());
}

void SidebarState::setWindowGeometry(const QByteArray& geometry)
{
    // No change notice: nothing on screen follows the stored value.
    prefs_.change(prefs::mainWindowGeometry, QString::fromLatin1(geometry.toBase64()));
}

void SidebarState::setDrag(std::optional<double> origin, std::optional<double> width)
{
    // Ending a drag stores no width; setPreferredWidth() does that.
    dragOrigin_ = origin;
    draggedWidth_ = width;
    hub_.noteChange();
}

} // namespace tarnwick
