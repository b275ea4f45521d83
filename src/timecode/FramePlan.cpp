#include "timecode/FramePlan.h"

#include "clock/Day.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {
namespace {

// Face times a hair short of a frame's start (rounding in the course's arithmetic) belong to it.
constexpr double frameTolerance = 1e-6;
// How far two courses may disagree at an instant and still be the same face: a live face handed
// over again after the wall clock was slewed moves by microseconds, any operation by more.
constexpr double sameFace = 0.0005;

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
    if (afterSilence) {
        // A fresh run starts on the beat. Silence comes in whole samples, so the beat counts as
        // reached within half a sample.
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
    // Ends where the face reaches the next frame's time, or as near it as a run may stretch.
    const double toNextBeat = double(k + 1) - x;
    plan.samples = std::clamp(toNextBeat, 1 - maxStretch, 1 + maxStretch) * nominal;
    return plan;
}

bool faceJumped(const ClockCourse& before, const ClockCourse& now, Instant at)
{
    if (before == now) return false;
    if (before.pieceAt(at).moving() != now.pieceAt(at).moving()) return true;
    return dayDistance(now.secondsAt(at), before.secondsAt(at)) > sameFace;
}

} // namespace tarnwick
