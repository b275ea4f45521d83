#pragma once
// Which screen the output window belongs on. Screens are described by value (name, geometry,
// primary) so the rules hold without a display: the chosen screen while it is connected, else the
// primary one, and no screen at all while only Qt's placeholder is left (it stands in, with no name
// and no size, between the last screen going away and one coming back).
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace tarnwick {

struct ScreenInfo {
    QString name;
    QRect geometry;
    bool primary = false;
};

// Qt's stand-in while no screen is connected.
bool isPlaceholder(const ScreenInfo& screen);

// The screen for an output whose chosen screen is `chosen` (a name; empty means the primary
// screen): that screen while connected, else the primary screen, else the first real one; none
// while only a placeholder is left. An index into `screens`.
std::optional<std::size_t> screenForOutput(const std::vector<ScreenInfo>& screens, const QString& chosen);

// A screen named on the command line: its exact name, or else its number counting real screens from
// 1 in the order given. None when neither matches.
std::optional<std::size_t> findScreen(const std::vector<ScreenInfo>& screens, const QString& nameOrNumber);

// "HDMI-1 (1280 × 720)", as the Output Screen menu lists it.
QString screenLabel(const ScreenInfo& screen);

// The real screens numbered from 1, one a line, for an error message: "  1  DP-1 (1920 × 1080)".
QString screenList(const std::vector<ScreenInfo>& screens);

} // namespace tarnwick
