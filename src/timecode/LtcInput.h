#pragma once
// Timecode in: a PipeWire audio input stream linked to a source the user picked, whose first
// channel is read as LTC by libltc's decoder on PipeWire's data thread. Every frame decoded is
// stamped with the instant its first sample entered the graph (the cycle's time less the delay
// from the source, on the clock's timeline) and handed to the main thread through a ring that
// neither side waits on; frames the main thread has not taken when the ring is full are dropped
// (counted), never queued without bound. The stream never reconnects elsewhere: a source that
// goes away leaves it unlinked (isBroken()).
#include "pipewire/StreamFailure.h"
#include "timecode/Timecode.h"

#include "clock/Instant.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct LTCDecoder;

namespace tarnwick {

class PipeWireStream;
class TimeSource;

class LtcInput {
public:
    using Failure = StreamFailure;

    struct Frame {
        Instant start;
        Timecode label;
        bool dropFrame = false;
        bool reverse = false;
        double samples = 0; // its length in samples
        int sampleRate = 0;
    };

    // Asks for a link to the node named `sourceName`; ready a few milliseconds later.
    static std::unique_ptr<LtcInput> create(const std::string& sourceName, const TimeSource& time,
                                            Failure* failure = nullptr);
    ~LtcInput();
    LtcInput(const LtcInput&) = delete;
    LtcInput& operator=(const LtcInput&) = delete;

    // The next frame decoded, oldest first. Main thread only.
    std::optional<Frame> take();

    void stop();
    bool isReady() const;
    bool failedToStart() const;
    // The stream failed, the daemon went away, or the source was withdrawn.
    bool isBroken() const;
    // Linked to the source and taking samples.
    bool isStreaming() const;
    int sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
    std::uint64_t framesDropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    LtcInput();
    void drain(int rate); // data thread
    struct StreamEvents;
    friend struct StreamEvents;

    static constexpr std::size_t ringSize = 64;

    std::unique_ptr<PipeWireStream> stream_;
    // The data thread's own.
    LTCDecoder* decoder_ = nullptr;
    std::int64_t position_ = 0;       // samples written to the decoder so far
    std::int64_t anchorPosition_ = 0; // the first sample of the last buffer, and its instant
    std::int64_t anchorNs_ = 0;
    // Written by the data thread, read by the main thread.
    std::atomic<int> sampleRate_{0};
    std::atomic<int> channelsShared_{1};
    std::array<Frame, ringSize> ring_{};
    std::atomic<std::size_t> written_{0};
    std::atomic<std::size_t> read_{0};
    std::atomic<std::uint64_t> dropped_{0};
};

} // namespace tarnwick
