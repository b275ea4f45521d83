#pragma once
// A recorder of the tests' own: a separate PipeWire client on its own thread with an audio input
// stream that asks for a source by name, as recording programs do. It keeps every sample with the graph time
// at which it passed (the cycle's time, on the clock's timeline), and reads the recording back with libltc's
// decoder. It never reconnects.
#include "PipeWireClient.h"
#include "clock/Instant.h"
#include "timecode/Timecode.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct pw_stream;

namespace tarnwick::test {

class LtcRecorder {
public:
    explicit LtcRecorder(int sampleRate = 48'000);
    ~LtcRecorder();
    LtcRecorder(const LtcRecorder&) = delete;
    LtcRecorder& operator=(const LtcRecorder&) = delete;

    bool isConnected() const { return client_.isConnected(); }
    // The id of a node with this node.name, and its properties.
    std::optional<std::uint32_t> nodeNamed(const std::string& name) const;
    std::optional<std::string> property(std::uint32_t node, const std::string& key) const;

    // Makes the input stream and asks for it to be linked to the node named `sourceName` (the
    // session manager links it).
    bool linkTo(const std::string& sourceName);
    void unlink();

    // Samples recorded so far, and the rate the stream agreed.
    std::size_t sampleCount() const;
    int sampleRate() const;
    // Forgets what was recorded.
    void clear();

    struct Frame {
        Timecode label;
        bool dropFrame = false;
        Instant start;   // the graph time of the frame's first sample
        double peak = 0; // the largest sample in the frame, as a fraction of full scale
        // The recording lost or repeated time (an xrun on a busy machine: a cycle's time is not
        // where the samples before it end) after the first sample of the frame before and up to
        // this frame's last: its label may be garbled and need not follow the one before.
        bool afterGap = false;
    };
    // Every frame libltc's decoder finds in the recording, in order.
    std::vector<Frame> decode(double framesPerSecond) const;
    // The stretches of silence (every sample exactly 0) at least `minimum` samples long, as
    // [first, last] instants.
    std::vector<std::pair<Instant, Instant>> silences(std::size_t minimum) const;

private:
    struct Hooks;
    friend struct Hooks;
    struct Chunk {
        std::size_t first; // index of its first sample
        Instant start;
    };
    Instant instantOf(std::size_t sample) const;             // mutex held
    bool gapBetween(std::size_t from, std::size_t to) const; // mutex held

    int requestedRate_;
    PipeWireClient client_{"ltc-recorder"};
    pw_stream* stream_ = nullptr;
    std::unique_ptr<Hooks> hooks_;

    mutable std::mutex mutex_;
    std::vector<float> samples_;
    std::vector<Chunk> chunks_;
    int rate_ = 0;
};

} // namespace tarnwick::test
