#pragma once
// A timecode label (hours, minutes, seconds, frames) and the frames of a day it names. Frames are
// counted from midnight; drop-frame numbering skips the labels ;00 and ;01 at the start of every
// minute that is not a tenth, so the labels keep up with the clock at 29.97 frames a second.
#include "timecode/FrameRate.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick {

struct Timecode {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;

    friend bool operator==(const Timecode&, const Timecode&) = default;
};

// The label of a frame of the day; any count is first folded into the day, so the frame after
// the last of the day is 00:00:00:00.
Timecode timecodeOfFrame(std::int64_t frameOfDay, TimecodeRate rate);

// The frame a label names; none for a label the rate never uses (a frame number beyond the rate,
// a field out of range, or a label drop-frame skips).
std::optional<std::int64_t> frameOfTimecode(const Timecode& label, TimecodeRate rate);

// The face time, in seconds of day, at which a frame begins.
double secondsOfFrame(std::int64_t frameOfDay, TimecodeRate rate);

// "HH:MM:SS:FF", with ";" before the frames for drop-frame.
std::string timecodeText(const Timecode& label, TimecodeRate rate);

} // namespace tarnwick
