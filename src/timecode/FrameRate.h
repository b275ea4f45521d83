#pragma once
// What the frame rates the timecode output offers mean for its frames. 29.97 is drop-frame, and
// here it means exactly 29.97 frames a second: then the drop-frame labels of a day (2,589,408) are exactly
// its frames, a label ending a ten-minute block falls on the second it names, and midnight is a frame
// boundary. (Video's 30000/1001 differs by one part in a million, far inside what any reader
// tolerates.)
#include "clock/TimecodeRate.h"

#include <cstdint>
#include <string_view>

namespace tarnwick {

// Frames in a second of face time.
double framesPerSecond(TimecodeRate rate);
// How many frame labels a second has (30 for 29.97: drop-frame skips labels, not frames).
int labelsPerSecond(TimecodeRate rate);
bool isDropFrame(TimecodeRate rate);
// Frames from midnight to midnight.
std::int64_t framesPerDay(TimecodeRate rate);
// "24 fps", "25 fps", "29.97 fps drop-frame", "30 fps".
std::string_view rateLabel(TimecodeRate rate);

} // namespace tarnwick
