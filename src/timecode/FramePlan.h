#pragma once
// What the timecode output sends next, decided at the instant its next sample will be heard: a
// frame with the label of the face time then, or silence while the face stands still.
//
// At 1x forward (live, or a playback at speed 1) the frames follow the face exactly: each begins
// when the face reaches the frame's own time, so the labels run on one by one and each names the
// face time at its first sample. A frame that would begin slightly off that beat (the graph's
// clock drifts against ours) is made a little longer or shorter so that the next one is on it
// again. One that would begin further off (the face jumped, or sending starts) is not sent: the
// run ends and the next frame waits, silent, for its beat, since readers that track the bit rate
// misread frames stretched by much. At any other speed, and in reverse, frames keep their normal
// length and each carries the face time at its first sample (the frame that time lies in), so a
// reader chasing the code sees the speed.
#include "clock/ClockCourse.h"
#include "timecode/FrameRate.h"

#include <cstdint>

namespace tarnwick {

struct FramePlan {
    bool silent = true;
    std::int64_t frameOfDay = 0; // the frame's label, when not silent
    double samples = 0;          // how long: the frame, or the silence before the next decision
};

// `afterSilence`: nothing, or silence, was sent just before (so there is no frame to run on
// from). `sampleRate` in samples per second.
FramePlan planFrame(const ClockCourse& course, TimecodeRate rate, Instant firstSample, double sampleRate,
                    bool afterSilence);

} // namespace tarnwick
