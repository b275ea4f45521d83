#pragma once
// The small badges a stage screen shows when the clock is not simply running at 1x: "Paused",
// "Stopped", the speed when it is not 1 ("2×", "0.5×"), "Reverse", and "Catching up" while a
// catch-up runs. One rule for the output window and the web page (which gets each piece's badges
// with the course).
#include "clock/ClockCourse.h"

#include <string>
#include <vector>

namespace tarnwick {

// The badges of the course's piece `piece` (0 is the piece in force now); none for a live clock at
// its normal pace.
std::vector<std::string> stateBadges(const ClockCourse& course, std::size_t piece = 0);

// A multiplier as the badges write it: at most two decimals, no trailing zeros, then "×".
std::string speedBadge(double multiplier);

} // namespace tarnwick
