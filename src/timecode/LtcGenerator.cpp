#include "timecode/LtcGenerator.h"

#include "timecode/LtcStandard.h"
#include "timecode/Timecode.h"

#include <ltc.h>

#include <algorithm>
#include <cmath>

namespace tarnwick {
namespace {

// libltc writes 8-bit samples around 128; encoded at full scale they reach 128 ± 127, and the
// level is applied when they become floats.
constexpr double sampleCentre = 128;
constexpr double sampleSwing = 127;
// Room in libltc's buffer for the longest frame: 24 fps at 48 kHz stretched by half (FramePlan
// never stretches more) is 3,000 samples; a buffer sized for 12 fps holds 4,001.
constexpr double bufferFps = 12;

} // namespace

float levelGain(double dBFS)
{
    const double level = std::isfinite(dBFS) ? timecodeLevelRange.clamp(dBFS) : timecodeLevelRange.low;
    return float(std::pow(10.0, level / 20.0));
}

LtcGenerator::LtcGenerator()
{
    encoder_ = ltc_encoder_create(preferredSampleRate, framesPerSecond(rate_), ltcStandardOf(rate_), 0);
    if (encoder_ && ltc_encoder_set_buffersize(encoder_, preferredSampleRate, bufferFps) != 0) {
        ltc_encoder_free(encoder_);
        encoder_ = nullptr;
    }
    if (encoder_) {
        ltc_encoder_set_volume(encoder_, 0.0);
        sampleRate_ = preferredSampleRate;
    }
}

LtcGenerator::~LtcGenerator()
{
    if (encoder_) ltc_encoder_free(encoder_);
}

void LtcGenerator::configure(const Settings& settings)
{
    const int sampleRate =
        settings.sampleRate > 0 ? std::min(settings.sampleRate, preferredSampleRate) : preferredSampleRate;
    if (settings.rate == rate_ && sampleRate == sampleRate_) return;
    rate_ = settings.rate;
    sampleRate_ = sampleRate;
    // No allocation: the buffer was sized for the largest frame at creation.
    ltc_encoder_reinit(encoder_, sampleRate_, framesPerSecond(rate_), ltcStandardOf(rate_), 0);
    ltc_encoder_set_volume(encoder_, 0.0);
    pending_ = nullptr;
    pendingCount_ = pendingIndex_ = 0;
    silence_ = 0;
    afterSilence_ = true;
}

void LtcGenerator::endRun()
{
    // The transition that closes the last frame, so that a reader takes that frame too.
    ltc_encoder_buffer_flush(encoder_);
    ltc_encoder_end_encode(encoder_);
    unsigned char* buffer = nullptr;
    const int written = ltc_encoder_get_bufferptr(encoder_, &buffer, 0);
    // libltc holds the level a whole frame after it; one bit's time is all a reader needs.
    const int bit = int(std::ceil(double(sampleRate_) / framesPerSecond(rate_) / 80));
    pendingCount_ = std::clamp(written, 0, bit);
    pending_ = buffer;
    pendingIndex_ = 0;
}

void LtcGenerator::beginChunk(Instant at, const ClockCourse& course)
{
    // A jump ends the run even when the new time happens to fall close to where the run would have
    // gone on: the code starts again on the new beat.
    const bool jumped = !afterSilence_ && faceJumped(runCourse_, course, at);
    runCourse_ = course;
    const bool fresh = afterSilence_ || jumped;
    const FramePlan plan = planFrame(course, rate_, at, sampleRate_, fresh);
    if (plan.silent) {
        if (!afterSilence_) {
            // Close the frame that ran up to here, then be silent from the next decision on.
            endRun();
            afterSilence_ = true;
            if (pendingCount_ > 0) return;
        }
        silence_ = std::max<std::int64_t>(1, std::llround(plan.samples));
        return;
    }
    const Timecode label = timecodeOfFrame(plan.frameOfDay, rate_);
    SMPTETimecode t = ltcTimecodeOf(label);
    ltc_encoder_set_timecode(encoder_, &t);
    // libltc's speed is a slowdown: above 1 the frame takes more samples than its nominal length.
    const double nominal = double(sampleRate_) / framesPerSecond(rate_);
    const double slowdown = std::clamp(plan.samples / nominal, 0.5, 1.5);
    // A run of frames after silence, or after a jump, starts from a fresh signal.
    if (fresh) ltc_encoder_reset(encoder_);
    ltc_encoder_buffer_flush(encoder_);
    for (int byte = 0; byte < 10; ++byte)
        ltc_encoder_encode_byte(encoder_, byte, slowdown);
    unsigned char* buffer = nullptr;
    pendingCount_ = ltc_encoder_get_bufferptr(encoder_, &buffer, 0);
    pending_ = buffer;
    pendingIndex_ = 0;
    if (pendingCount_ <= 0) {
        // Nothing encoded (it cannot happen with the buffer sized above): stay silent a frame
        // rather than spin.
        pendingCount_ = 0;
        silence_ = std::llround(nominal);
        return;
    }
    afterSilence_ = false;
    lastFrame_ = plan.frameOfDay;
    ++framesBegun_;
}

void LtcGenerator::fill(std::span<float> out, Instant firstSample, const ClockCourse& course,
                        const Settings& settings)
{
    if (!encoder_) {
        std::fill(out.begin(), out.end(), 0.0f);
        return;
    }
    configure(settings);
    const float gain = levelGain(settings.level);
    const float scale = gain / float(sampleSwing);
    const double nsPerSample = 1e9 / sampleRate_;
    std::size_t pos = 0;
    while (pos < out.size()) {
        if (pendingIndex_ < pendingCount_) {
            const std::size_t n = std::min(out.size() - pos, std::size_t(pendingCount_ - pendingIndex_));
            for (std::size_t i = 0; i < n; ++i)
                out[pos + i] = (float(pending_[pendingIndex_ + int(i)]) - float(sampleCentre)) * scale;
            pos += n;
            pendingIndex_ += int(n);
            continue;
        }
        if (silence_ > 0) {
            const std::size_t n = std::min(out.size() - pos, std::size_t(silence_));
            std::fill_n(out.begin() + std::ptrdiff_t(pos), n, 0.0f);
            pos += n;
            silence_ -= std::int64_t(n);
            continue;
        }
        const Instant at{firstSample.nanoseconds + std::llround(double(pos) * nsPerSample)};
        beginChunk(at, course);
    }
}

} // namespace tarnwick
