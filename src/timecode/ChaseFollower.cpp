#include "timecode/ChaseFollower.h"

#include "clock/Day.h"
#include "timecode/Timecode.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {
namespace {

// Within this of 1x the code runs at 1x: a sender's clock against ours, not a varispeed.
constexpr double unitySnap = 0.005;

// The signed way from `from` to `to` round the day, the shorter way.
double dayDelta(double to, double from)
{
    double d = std::fmod(to - from, secondsPerDay);
    if (d > secondsPerDay / 2) d -= secondsPerDay;
    if (d < -secondsPerDay / 2) d += secondsPerDay;
    return d;
}

// The face time at the first sample of a frame: its start, or its end when read backwards (the
// sample that comes first then is the frame's last).
double secondsAtStart(const StampedFrame& f)
{
    const std::int64_t frame = f.reverse ? f.frameOfDay + 1 : f.frameOfDay;
    return wrapToDay(secondsOfFrame(frame % framesPerDay(f.rate), f.rate));
}

} // namespace

TimecodeRate recognisedRate(bool dropFrame, int highestFrameNumber, int wrapNumber,
                            double framesPerSecondHeard)
{
    if (dropFrame) return TimecodeRate::fps2997drop;
    constexpr std::array<std::pair<TimecodeRate, int>, 3> plain{
        {{TimecodeRate::fps24, 24}, {TimecodeRate::fps25, 25}, {TimecodeRate::fps30, 30}}};
    for (const auto& [rate, fps] : plain)
        if (wrapNumber == fps - 1) return rate;
    std::optional<TimecodeRate> best;
    double bestDistance = 0;
    for (const auto& [rate, fps] : plain) {
        if (highestFrameNumber > fps - 1) continue;
        const double distance =
            framesPerSecondHeard > 0 ? std::fabs(framesPerSecondHeard - fps) : double(fps);
        if (!best || distance < bestDistance) {
            best = rate;
            bestDistance = distance;
        }
    }
    return best.value_or(TimecodeRate::fps30);
}

std::optional<StampedFrame> SignalReader::read(const DecodedFrame& frame)
{
    const int number = frame.label.frames;
    if (number < 0 || number >= 30) return std::nullopt; // no rate numbers frames so
    highest_ = std::max(highest_, number);
    // The numbers starting again at 0 (or, backwards, from their last) tell the rate for sure.
    if (previous_ >= 20 && number == 0) wrap_ = previous_;
    if (previous_ == 0 && number >= 20) wrap_ = number;
    previous_ = number;
    const TimecodeRate rate = recognisedRate(frame.dropFrame, highest_, wrap_, frame.framesPerSecondHeard);
    const auto ofDay = frameOfTimecode(frame.label, rate);
    if (!ofDay) return std::nullopt;
    return StampedFrame{frame.start, *ofDay, rate, frame.reverse};
}

void ChaseFollower::reset()
{
    state_ = State::waiting;
    jumped_ = false;
    rate_.reset();
    last_.reset();
    count_ = 0;
}

void ChaseFollower::startWindow(const Seen& seen)
{
    first_ = 0;
    count_ = 1;
    seen_[0] = seen;
}

void ChaseFollower::push(const Seen& seen)
{
    if (count_ < window) {
        seen_[(first_ + count_) % window] = seen;
        ++count_;
    } else {
        seen_[first_] = seen;
        first_ = (first_ + 1) % window;
    }
    // Only the last second counts.
    while (count_ > 2 && elapsedSeconds(oldest().start, seen.start) > 1) {
        first_ = (first_ + 1) % window;
        --count_;
    }
}

const ChaseFollower::Seen& ChaseFollower::oldest() const
{
    return seen_[first_];
}

std::optional<double> ChaseFollower::measuredSpeed() const
{
    if (count_ < 2 || !last_) return std::nullopt;
    const double span = elapsedSeconds(oldest().start, last_->start);
    if (span <= 0) return std::nullopt;
    double speed = dayDelta(last_->seconds, oldest().seconds) / span;
    if (std::fabs(std::fabs(speed) - 1) < unitySnap) speed = speed < 0 ? -1 : 1;
    return speed;
}

double ChaseFollower::faceAt(Instant at) const
{
    const double sign = motion_.direction == Direction::reverse ? -1 : 1;
    return wrapToDay(motion_.seconds + sign * motion_.speed * elapsedSeconds(motion_.at, at));
}

ChaseFollower::Step ChaseFollower::take(const StampedFrame& frame, Instant heard)
{
    lastHeard_ = heard;
    const double length = 1 / framesPerSecond(frame.rate);
    const Seen seen{frame.start, secondsAtStart(frame), frame.frameOfDay};
    const bool rateChanged = rate_ && *rate_ != frame.rate;
    rate_ = frame.rate;
    if (last_ && elapsedSeconds(last_->start, frame.start) <= 0) return {}; // out of order: ignored

    // Does it follow the frames before it?
    bool follows = false;
    if (last_ && !rateChanged && count_ >= 1) {
        const double dt = elapsedSeconds(last_->start, frame.start);
        const double moved = dayDelta(seen.seconds, last_->seconds);
        // One frame on or back per frame's time at 0.5x to 2x, give or take one frame.
        follows = dt < stopAfterFrames * 2 * length && std::fabs(moved) <= 4 * length;
        // And the same way as the frames before it.
        if (follows && moved != 0 && count_ >= 2)
            if (const auto speed = measuredSpeed(); speed && *speed != 0)
                follows = (moved > 0) == (*speed > 0);
    }

    if (state_ == State::locked || state_ == State::freewheeling) {
        const double error = dayDelta(seen.seconds, faceAt(frame.start));
        const Seen previous = *last_;
        last_ = seen;
        // Labels come in whole frames: more than two frames off is three or more. Just after a
        // jump the speed is not known yet (the code may run the other way now): a frame that follows
        // the one jumped to tells it.
        const bool measuring = jumped_ && follows;
        jumped_ = false;
        if (!measuring && (std::fabs(error) > (jumpFrames + 0.5) * length || rateChanged)) {
            startWindow(seen);
            state_ = State::locked;
            jumped_ = true;
            motion_ = Motion{seen.seconds, frame.start, motion_.speed, motion_.direction};
            return {Step::Kind::jump, motion_};
        }
        if (follows && seen.frameOfDay == previous.frameOfDay && state_ == State::locked) {
            // The same label again (a sender below 1x repeats frames): the face runs on as it
            // was rather than stepping back to the label's start.
            push(seen);
            if (const auto speed = measuredSpeed(); speed && *speed != 0) signedSpeed_ = *speed;
            motion_.speed = std::fabs(signedSpeed_);
            return {};
        }
        if (follows) {
            push(seen);
        } else {
            startWindow(seen);
        }
        if (const auto speed = measuredSpeed(); speed && *speed != 0) signedSpeed_ = *speed;
        state_ = State::locked;
        // At 1x the face meets every frame exactly. At any other speed a frame tells the face time
        // only to within the frame it lies in (a sender at 2x sends every other label; a varispeed
        // stretches them), so the face goes on where it is while it is inside that frame, and is
        // brought to its nearest edge when not: it moves smoothly at the measured speed, never
        // more than a frame from the code.
        double seconds = seen.seconds;
        if (std::fabs(signedSpeed_) != 1) {
            // The frame spans [its start, its end); read backwards, `seen` is its end.
            const double start = frame.reverse ? seen.seconds - length : seen.seconds;
            seconds = wrapToDay(start + std::clamp(dayDelta(faceAt(frame.start), start), 0.0, length));
        }
        motion_ = Motion{seconds, frame.start, std::fabs(signedSpeed_),
                         signedSpeed_ < 0 ? Direction::reverse : Direction::forward};
        return {Step::Kind::follow, motion_};
    }

    // Waiting for code, or holding after it stopped: two frames that follow one another lock.
    if (!follows) {
        last_ = seen;
        startWindow(seen);
        return {};
    }
    last_ = seen;
    push(seen);
    const auto speed = measuredSpeed();
    if (!speed || *speed == 0) return {}; // a repeated label: one more frame tells the speed
    signedSpeed_ = *speed;
    state_ = State::locked;
    motion_ = Motion{seen.seconds, frame.start, std::fabs(signedSpeed_),
                     signedSpeed_ < 0 ? Direction::reverse : Direction::forward};
    return {Step::Kind::lock, motion_};
}

ChaseFollower::Step ChaseFollower::check(Instant now)
{
    if (!last_ || !rate_) return {};
    const double length = 1 / framesPerSecond(*rate_);
    // Frames reach the caller in bursts of a graph cycle, a latency after their start.
    const double quiet = elapsedSeconds(lastHeard_, now);
    if (state_ == State::locked) {
        // A frame at 0.5x takes two frames' time: stopped means quiet for longer than that allows.
        if (quiet <= stopAfterFrames * 2 * length) return {};
        state_ = State::freewheeling;
        stoppedAt_ = now;
        count_ = 0;
        if (freewheel_ > 0) return {};
    }
    if (state_ == State::freewheeling && elapsedSeconds(stoppedAt_, now) >= freewheel_) {
        state_ = State::holding;
        const double at = faceAt(now);
        motion_ = Motion{at, now, 0, motion_.direction};
        return {Step::Kind::hold, motion_};
    }
    return {};
}

} // namespace tarnwick
