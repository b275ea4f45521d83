#pragma once
// The application icon, drawn in code so every size is sharp. resources/icons/tarnwick.svg is the
// same drawing for the desktop; the PNG sizes under resources/icons/hicolor are rendered from here
// by tarnwick-icon-render.
#include <QIcon>
#include <QImage>

namespace tarnwick {

// One square rendering, transparent outside the tile.
QImage renderAppIcon(int size);

// The icon the windows use: the shipped PNG sizes from the resources when they load, otherwise
// nothing (an empty icon leaves the platform's default in place).
QIcon applicationIcon();

// The shipped sizes, smallest first.
inline constexpr int appIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

} // namespace tarnwick
