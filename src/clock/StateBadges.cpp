/*
 * Turns one piece of a clock's course into badge texts. A paused or stopped piece gives that badge
 * alone; otherwise catching up, speed and reverse can appear together, in that order.
 */
#include "clock/StateBadges.h"

#include <cmath>
#include <cstdio>

namespace tarnwick {

std::string speedBadge(double multiplier)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", std::abs(multiplier));
    std::string s(text);
    // 2.50 becomes 2.5, and 2.00 becomes "2.", whose point goes next. The point also stops the
    // loop before the zeros of 100.00.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s + "\u00D7";
}

std::vector<std::string> stateBadges(const ClockCourse& course, std::size_t piece)
{
    std::vector<std::string> badges;
    if (piece >= course.count) return badges;
    const ClockCourse::Piece& p = course.pieces[piece];
    if (p.paused) return {"Paused"};
    if (p.stopped) return {"Stopped"};
    // Only the end of a catch-up is followed by more motion; a run's end is a stop.
    const bool catchingUp = piece + 1 < course.count && course.pieces[piece + 1].moving();
    if (p.live && !catchingUp) return badges;
    if (catchingUp) badges.emplace_back("Catching up");
    if (std::abs(p.multiplier - 1) > 1e-9) badges.push_back(speedBadge(p.multiplier));
    if (p.rate < 0) badges.emplace_back("Reverse");
    return badges;
}

} // namespace tarnwick
