#pragma once
// What the timecode output sends next, decided at the instant its next sample will be heard: a
// frame with the label of the face time then, or silence while the face stands still.
//
// At 1x forward (live, or a playback at speed 1) the frames follow the face exactly: each begins
// when the face reaches the frame's own time, so the labels run on one by one and each names the
// face time at its first sample. A frame that would begin off that beat while the face runs on
// (the graph's clock drifts against ours, or the graph changed its driver and the cycle times
// moved) carries the frame nearest the face and is made at most `maxStretch` longer or shorter,
// so that the code comes back on the beat over a few frames without a break: a reader chasing it
// keeps its lock. Only a jump of the face (or the first frame) ends the run: the next frame then
// waits, silent, for the new beat, however close to a frame's end the jump lands. At any other
// speed, and in reverse, frames keep their normal length and each carries the face time at its
// first sample (the frame that time lies in), so a reader chasing the code sees the speed.
#include "clock/ClockCourse.h"
#include "timecode/FrameRate.h"

#include <cstdint>

namespace tarnwick {

struct FramePlan {
    bool silent = true;
    std::int64_t frameOfDay = 0; // the frame's label, when not silent
    double samples = 0;          // how long: the frame, or the silence before the next decision
};

// How much longer or shorter than its nominal length a frame of a run may be made: readers that
// track the bit rate follow this much from one frame to the next.
inline constexpr double maxStretch = 0.05;

// `afterSilence`: nothing, or silence, was sent just before, or the face jumped (so there is no
// frame to run on from). `sampleRate` in samples per second.
FramePlan planFrame(const ClockCourse& course, TimecodeRate rate, Instant firstSample, double sampleRate,
                    bool afterSilence);

// The face was moved at `at` by handing over `now` in place of `before`: the two disagree there by
// more than the drift of a wall clock being followed (a restart, Set Time, a catch-up's start, a
// pause or a resume). A run of frames cannot go on across it.
bool faceJumped(const ClockCourse& before, const ClockCourse& now, Instant at);

} // namespace tarnwick
