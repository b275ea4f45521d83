/*
 * Turns a recorded WAV file into the list of timecode labels heard in it. The whole file is loaded
 * into memory, its chunks are walked to find the sample format and the audio, the samples become
 * floats, and libltc decodes them block by block. A file that can't be used is reported through
 * the error text rather than an exception. An empty error says only that the samples were read: a
 * silent recording still gives no labels.
 */
#include "LtcReading.h"

#include <ltc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tarnwick::soak {

namespace {

// Goes from the highest byte down, so the result doesn't depend on the machine's byte order: 80 BB
// 00 00 gives 0xBB80, or 48000.
std::uint32_t little(const std::string& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    return value;
}

} // namespace

LtcReading readLtcRecording(const std::string& wavPath, double framesPerSecond)
{
    LtcReading reading;
    std::ifstream in(wavPath, std::ios::binary);
    // A file that won't open gives no bytes, so it ends in the error below as "0 bytes".
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        reading.error = "not a WAV file (" + std::to_string(bytes.size()) + " bytes)";
        return reading;
    }
    int format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::size_t dataAt = 0, dataSize = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = little(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= bytes.size()) {
            format = int(little(bytes, body, 2));
            channels = int(little(bytes, body + 2, 2));
            rate = little(bytes, body + 4, 4);
            bits = int(little(bytes, body + 14, 2));
            if (format == 0xFFFE && size >= 26) format = int(little(bytes, body + 24, 2)); // extensible
        } else if (id == "data") {
            dataAt = body;
            // A recorder stopped hard leaves the size unwritten: the data runs to the end of the file.
            dataSize = std::min(bytes.size() - body, size == 0 || size == 0xFFFFFFFF ? bytes.size() : size);
            break;
        }
        // Chunks are padded to an even length, and the size leaves the padding out: a 15-byte body
        // at 20 puts the next header at 36.
        at = body + size + (size & 1);
    }
    const bool floats = format == 3 && bits == 32, shorts = format == 1 && bits == 16;
    // The earliest possible body is at 20, so 0 means no data chunk was found.
    if (dataAt == 0 || channels != 1 || rate == 0 || !(floats || shorts)) {
        reading.error = "not one channel of 32-bit float or 16-bit samples (format " +
                        std::to_string(format) + ", " + std::to_string(channels) + " channels, " +
                        std::to_string(bits) + " bits)";
        return reading;
    }
    // The division drops a sample cut short at the end of the file.
    std::vector<float> samples(dataSize / std::size_t(bits / 8));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (floats) {
            const std::uint32_t raw = little(bytes, dataAt + 4 * i, 4);
            std::memcpy(&samples[i], &raw, 4);
        } else {
            samples[i] = float(std::int16_t(little(bytes, dataAt + 2 * i, 2))) / 32768.0f;
        }
    }
    reading.samples = long(samples.size());
    // The decoder wants audio samples per timecode frame: 48000 / 25 = 1920.
    LTCDecoder* decoder = ltc_decoder_create(int(std::lround(rate / framesPerSecond)), 64);
    if (!decoder) {
        reading.error = "libltc could not make a decoder";
        return reading;
    }
    constexpr std::size_t block = 1024;
    for (std::size_t at = 0; at < samples.size(); at += block) {
        ltc_decoder_write_float(decoder, samples.data() + at, std::min(block, samples.size() - at),
                                ltc_off_t(at));
        LTCFrameExt frame;
        // Emptied after each block, so that decoded frames don't pile up in the decoder's queue of
        // 64.
        while (ltc_decoder_read(decoder, &frame)) {
            SMPTETimecode time;
            ltc_frame_to_time(&time, &frame.ltc, 0);
            // At 25 fps, 01:00:10 frame 5 becomes 3610.2.
            reading.faceSeconds.push_back(time.hours * 3600.0 + time.mins * 60.0 + time.secs +
                                          time.frame / framesPerSecond);
        }
    }
    ltc_decoder_free(decoder);
    return reading;
}

} // namespace tarnwick::soak
