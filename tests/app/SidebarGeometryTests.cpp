// The sidebar's width rules, worked out by hand for the window sizes an operator meets.
#include "app/SidebarGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarnwick::sidebar {
namespace {

// Checks how the window width is split between the preview, a divider of 10 and the sidebar, with
// the expected numbers written out. The sidebar is kept between 336 and the window width less 250,
// and the lower bound wins when a narrow window cannot satisfy both. The preview gets the rest,
// and the face in these cases is 48 smaller than the preview but at least 1.
struct LayoutCase {
    const char* what;
    double preferred;
    std::optional<double> dragged;
    double w, h;
    double sidebar, preview, face;
};

TEST(SidebarGeometry, SharesTheWindowBetweenPreviewDividerAndSidebar)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // For a window 740 wide with 600 stored, the bound is 740 - 250 = 490, the preview 740 - 490 -
    // 10 = 240 and the face 240 - 48 = 192. An empty second value means no drag is under way.
    const LayoutCase cases[] = {
        {"default window and width", 440, {}, 1030, 700, 440, 580, 532},
        {"minimum window, stored 600 clamped to W-250", 600, {}, 740, 480, 490, 240, 192},
        {"minimum content with the default width", 440, {}, 740, 480, 440, 290, 242},
        {"narrow window keeps the 336 minimum", 440, {}, 500, 480, 336, 154, 106},
        {"stored width below the minimum", 100, {}, 1030, 700, 336, 684, 636},
        {"a drag width wins over the stored one", 440, 540.0, 1030, 700, 540, 480, 432},
        {"tiny window: the face never vanishes", 440, {}, 300, 40, 336, -46, 1},
        {"a NaN preference is the minimum, not a NaN layout", nan, {}, 1030, 700, 336, 684, 636},
        {"an infinite preference stops at the bound",
         std::numeric_limits<double>::infinity(),
         {},
         1030,
         700,
         780,
         240,
         192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Layout l = layout(c.preferred, c.dragged, c.w, c.h);
        EXPECT_DOUBLE_EQ(l.sidebar, c.sidebar);
        EXPECT_DOUBLE_EQ(l.preview, c.preview);
        EXPECT_DOUBLE_EQ(l.face, c.face);
    }
}

TEST(SidebarGeometry, WideningTheWindowRestoresTheStoredWidth)
{
    // The clamp never rewrites the preference, so it comes back when there is room again.
    EXPECT_DOUBLE_EQ(layout(600, {}, 740, 480).sidebar, 490);
    EXPECT_DOUBLE_EQ(layout(600, {}, 1200, 700).sidebar, 600);
}

TEST(SidebarGeometry, DragAndAccessibilityStepsAreClampedToTheWindow)
{
    struct Case {
        const char* what;
        double result, expected;
    };
    // The sidebar grows as the pointer moves left, so a drag of -100 turns 440 into 540. A step
    // counts 24 in the given direction, and the upper bound is 1030 - 250 = 780.
    const Case cases[] = {
        {"drag 100 left widens", dragged(440, -100, 1030), 540},
        {"drag 300 right stops at the minimum", dragged(440, 300, 1030), 336},
        {"drag far left stops at W-250", dragged(440, -900, 1030), 780},
        {"increment", stepped(440, +1, 1030), 464},
        {"decrement", stepped(440, -1, 1030), 416},
        {"increment at the upper bound stays there", stepped(780, +1, 1030), 780},
        {"decrement at the minimum stays there", stepped(336, -1, 1030), 336},
        {"no direction changes nothing", stepped(440, 0, 1030), 440},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(c.result, c.expected);
    }
}

} // namespace
} // namespace tarnwick::sidebar
