#pragma once
// The main window's width arithmetic: how the window content is shared between the preview,
// the divider and the settings sidebar, and how a drag or an accessibility step moves the
// divider. Pure and constant-time: it runs on every layout pass, up to 60 times a second.
#include <optional>

namespace tarnwick::sidebar {

inline constexpr double minimumWidth = 336;   // the sidebar never gets narrower
inline constexpr double previewReserve = 250; // left to the preview while the window allows it
inline constexpr double dividerWidth = 10;
inline constexpr double faceMargin = 48; // around the face, total per axis
inline constexpr double smallestFace = 1;
inline constexpr double contentInset = 40; // sidebar content, total of both sides
inline constexpr double accessibilityStep = 24;
inline constexpr double defaultPreferredWidth = 440;

// The widest the sidebar may be in a window `windowWidth` wide. A narrow window lets the
// sidebar eat into the preview rather than shrink below the minimum.
double upperBound(double windowWidth);

// A requested sidebar width clamped to the window: at least the minimum, at most the upper bound.
double clamp(double requested, double windowWidth);

struct Layout {
    double sidebar = 0;
    double preview = 0;
    double face = 0; // diameter of the face's square frame
};

// The live drag width wins over the stored preference while a drag is in progress.
Layout layout(double preferred, std::optional<double> dragged, double windowWidth, double windowHeight);

// The sidebar width while the divider is dragged `translation` to the right of where the drag
// began with the sidebar `origin` wide: dragging left widens the sidebar.
double dragged(double origin, double translation, double windowWidth);

// One accessibility step (+1 widens, -1 narrows) from the current width.
double stepped(double current, int direction, double windowWidth);

} // namespace tarnwick::sidebar
