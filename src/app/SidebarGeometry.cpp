#include "app/SidebarGeometry.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::sidebar {

double upperBound(double windowWidth)
{
    const double bound = windowWidth - previewReserve;
    // std::max would pass a NaN bound through; a window size is never NaN, but a bad one must not
    // leave the sidebar without a width.
    return std::isnan(bound) ? minimumWidth : std::max(minimumWidth, bound);
}

double clamp(double requested, double windowWidth)
{
    // A stored width that is not a number (only a hand-edited file can hold one) means "as
    // narrow as allowed" rather than poisoning every width that follows from it.
    const double wanted = std::isnan(requested) ? minimumWidth : std::max(requested, minimumWidth);
    return std::min(upperBound(windowWidth), wanted);
}

Layout layout(double preferred, std::optional<double> draggedWidth, double windowWidth, double windowHeight)
{
    Layout out;
    out.sidebar = clamp(draggedWidth.value_or(preferred), windowWidth);
    out.preview = windowWidth - out.sidebar - dividerWidth;
    const double face = std::min(out.preview - faceMargin, windowHeight - faceMargin);
    out.face = (std::isnan(face) || face < smallestFace) ? smallestFace : face;
    return out;
}

double dragged(double origin, double translation, double windowWidth)
{
    return clamp(origin - translation, windowWidth);
}

double stepped(double current, int direction, double windowWidth)
{
    if (direction == 0) return clamp(current, windowWidth);
    return clamp(current + (direction > 0 ? accessibilityStep : -accessibilityStep), windowWidth);
}

} // namespace tarnwick::sidebar
