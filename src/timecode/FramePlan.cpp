#include "timecode/FramePlan.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {
namespace {

// Face times a hair short of a frame's start (rounding in the course's arithmetic) belong to it.
constexpr double frameTolerance = 1e-6;
// How far off its beat (in seconds) a frame may start and still be brought back by shortening or
// lengthening it: a few hundred parts per million of a frame's length, with room for the jitter
// of a sound card's time estimates.
constexpr double maxDrift = 0.002;

std::int64_t intoDay(std::int64_t frame, TimecodeRate rate)
{
    const std::int64_t day = framesPerDay(rate);
    const std::int64_t r = frame % day;
    return r < 0 ? r + day : r;
}

} // namespace

FramePlan planFrame(const ClockCourse& course, TimecodeRate rate, Instant firstSample, double sampleRate,
                    bool afterSilence)
{
    const double fps = framesPerSecond(rate);
    const double nominal = sampleRate / fps;
    const ClockCourse::Piece& piece = course.pieceAt(firstSample);
    FramePlan plan;

    if (!piece.moving()) {
        // Silent for a frame, then decide again: the face only moves again after an operation,
        // which hands over a new course.
        plan.samples = nominal;
        return plan;
    }

    const double x = course.secondsAt(firstSample) * fps; // the face time in frames
    plan.silent = false;
    if (piece.rate != 1.0) {
        plan.frameOfDay = intoDay(std::int64_t(std::floor(x + frameTolerance)), rate);
        plan.samples = nominal;
        return plan;
    }

    std::int64_t k = std::llround(x);
    // Off the beat by more than the drift between the graph's clock and ours could make it: the
    // face has jumped (or the frames start now). Frames stretched to catch up would be misread by
    // readers tracking the bit rate, so the run ends and the next frame waits, silent, for its beat.
    const bool offBeat = std::fabs(x - double(k)) > maxDrift * fps;
    if (afterSilence || offBeat) {
        // Silence comes in whole samples, so the beat counts as reached within half a sample.
        const double halfSample = 0.5 / nominal;
        k = std::int64_t(std::ceil(x - halfSample));
        const double wait = (double(k) - x) * nominal;
        if (wait >= 0.5) {
            plan.silent = true;
            plan.samples = wait;
            return plan;
        }
    }
    plan.frameOfDay = intoDay(k, rate);
    // Ends where the face reaches the next frame's time.
    plan.samples = (double(k + 1) - x) * nominal;
    return plan;
}

} // namespace tarnwick
