#pragma once
// The choices the timecode output offers, stored in the preferences and the settings file: its
// frame rate and its level. (What a rate means for frames and labels is the timecode's own:
// timecode/FrameRate.h.)
#include "base/EnumText.h"
#include "base/Range.h"

namespace tarnwick {

// 29.97 is always drop-frame.
enum class TimecodeRate { fps24, fps25, fps2997drop, fps30 };

// Stored in the preferences and the settings file by these texts.
template <> struct EnumCases<TimecodeRate> {
    static constexpr std::array<std::pair<TimecodeRate, std::string_view>, 4> list{{
        {TimecodeRate::fps24, "24"},
        {TimecodeRate::fps25, "25"},
        {TimecodeRate::fps2997drop, "29.97"},
        {TimecodeRate::fps30, "30"},
    }};
};

// The levels offered, in dBFS: the peak of the square wave against full scale.
inline constexpr Range<double> timecodeLevelRange{-30, 0};

// How long a clock chasing incoming timecode runs on by itself after the code stops, in seconds,
// before it holds (0: it holds at once).
inline constexpr Range<double> chaseFreewheelRange{0, 10};

} // namespace tarnwick
