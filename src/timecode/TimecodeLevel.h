#pragma once
// The levels the timecode output offers, in dBFS: the peak of its square wave against full scale.
// (The default is the preference's, "timecodeLevel".)

namespace tarnwick {

inline constexpr double lowestTimecodeLevel = -30;
inline constexpr double highestTimecodeLevel = 0;

} // namespace tarnwick
