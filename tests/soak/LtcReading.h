#pragma once
// Reads back what a stock recorder (pw-record) took from the timecode source: a WAV file of one
// channel, decoded with libltc as a desk's LTC reader would.
#include <string>
#include <vector>

namespace tarnwick::soak {

struct LtcReading {
    std::string error;               // empty when the file was read
    long samples = 0;                // audio samples in the file
    std::vector<double> faceSeconds; // the label of every frame decoded, in seconds of the day
};

LtcReading readLtcRecording(const std::string& wavPath, double framesPerSecond);

} // namespace tarnwick::soak
