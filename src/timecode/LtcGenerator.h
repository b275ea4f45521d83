#pragma once
// Turns the clock's course into LTC audio: mono float samples, frame after frame as FramePlan
// decides, encoded by libltc. Everything it needs is made when it is created, so filling a buffer
// allocates nothing, takes no lock and makes no system call: it runs on the audio thread.
#include "clock/ClockCourse.h"
#include "timecode/FramePlan.h"
#include "timecode/FrameRate.h"

#include <cstdint>
#include <span>

struct LTCEncoder;

namespace tarnwick {

class LtcGenerator {
public:
    // The sample rates it generates at; the graph picks one.
    static constexpr int preferredSampleRate = 48'000;
    static constexpr int otherSampleRate = 44'100;

    struct Settings {
        TimecodeRate rate = TimecodeRate::fps25;
        double level = timecodeLevelRange.low; // dBFS, taken into the offered range
        int sampleRate = preferredSampleRate;
    };

    LtcGenerator();
    ~LtcGenerator();
    LtcGenerator(const LtcGenerator&) = delete;
    LtcGenerator& operator=(const LtcGenerator&) = delete;

    // False when libltc could not make its encoder (out of memory): every fill is then silent.
    bool isValid() const { return encoder_ != nullptr; }

    // Fills `out` with the samples heard from `firstSample` on, one sample every 1/sampleRate s.
    // A change of rate or sample rate starts afresh, as after silence.
    void fill(std::span<float> out, Instant firstSample, const ClockCourse& course, const Settings& settings);

    // The label of the last frame begun, and how many frames have been begun.
    std::int64_t lastFrame() const { return lastFrame_; }
    std::uint64_t framesBegun() const { return framesBegun_; }

private:
    void configure(const Settings& settings);
    void beginChunk(Instant at, const ClockCourse& course);
    void endRun();

    LTCEncoder* encoder_ = nullptr;
    TimecodeRate rate_ = TimecodeRate::fps25;
    int sampleRate_ = 0;
    // What is being sent: encoded samples of the current frame still to go out, or silence.
    const unsigned char* pending_ = nullptr;
    int pendingCount_ = 0;
    int pendingIndex_ = 0;
    std::int64_t silence_ = 0;
    bool afterSilence_ = true;
    ClockCourse runCourse_ = ClockCourse::still(); // the course the last frame was planned on
    std::int64_t lastFrame_ = -1;
    std::uint64_t framesBegun_ = 0;
};

// The peak amplitude of a level in dBFS, after taking it into the offered range (a level that is
// not a number is the lowest).
float levelGain(double dBFS);

} // namespace tarnwick
