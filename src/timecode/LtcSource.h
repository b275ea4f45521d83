#pragma once
// The timecode output: a PipeWire audio source node named "Tarnwick LTC" (mono, 32-bit float, at
// the graph's rate when that is 48 or 44.1 kHz) whose samples are the face's time as LTC.
//
// The samples are made on PipeWire's real-time data thread, in the stream's process callback,
// the moment the graph asks for them: the main thread may be busy drawing a window or reading a
// flood of OSC just then, and audio that comes late is a click and a lost frame for every reader.
// The main thread hands over what to send (the clock's course, the rate, the level) through a
// SnapshotCell; the data thread reads it, asks the stream when the buffer's first sample will be
// heard and fills the buffer (LtcGenerator). Nothing on either side takes a lock. Everything else
// (creating, the stream's state, stopping) runs on the main thread, in the stream's life that
// every PipeWire stream of the program shares (PipeWireStream).
#include "clock/ClockCourse.h"
#include "pipewire/StreamFailure.h"
#include "timecode/FrameRate.h"
#include "timecode/LtcGenerator.h"
#include "timecode/SnapshotCell.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace tarnwick {

class PipeWireStream;
class TimeSource;

class LtcSource {
public:
    static constexpr const char* nodeName = "Tarnwick LTC";

    // No daemon answered, or the daemon did not take the node.
    using Failure = StreamFailure;

    struct Settings {
        TimecodeRate rate = TimecodeRate::fps25;
        double level = timecodeLevelRange.low;
        // The rate the node offers first; the other is offered too.
        int preferredSampleRate = LtcGenerator::preferredSampleRate;
    };

    // Announces the node without waiting for the daemon's answer: it is ready a few milliseconds
    // later (isReady()), or counts as refused once PipeWireStream::readyWait went by without it
    // (failedToStart()), timed by `time`, which outlives the source. Nothing, with the reason in
    // `failure`, when there is no daemon to connect to or the stream cannot be made. It is silent
    // until the first publish().
    static std::unique_ptr<LtcSource> create(const Settings& settings, const TimeSource& time,
                                             Failure* failure = nullptr);
    ~LtcSource();
    LtcSource(const LtcSource&) = delete;
    LtcSource& operator=(const LtcSource&) = delete;

    // What to send from now on. Main thread only.
    void publish(const ClockCourse& course, TimecodeRate rate, double level);

    // Withdraws the node. Idempotent; also runs when the application is about to quit.
    void stop();
    bool isStopped() const;
    // It can no longer send: the stream failed or the daemon went away.
    bool isBroken() const;
    // The daemon has the node ready.
    bool isReady() const;
    // The daemon did not make the node ready: it refused it, or did not answer in time (alive,
    // but not answering). A daemon that went away makes it broken instead.
    bool failedToStart() const;
    // A consumer is linked and the graph is taking samples.
    bool hasClients() const;
    std::uint32_t nodeId() const;

    // The sample rate agreed with the graph (0 until a consumer links), and the rate of the graph
    // driver seen in the last process cycle (0 before the first).
    int sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
    int graphRate() const { return graphRate_.load(std::memory_order_relaxed); }
    int preferredSampleRate() const { return preferredSampleRate_; }
    // Process cycles so far, and frames begun, as counted on the data thread.
    std::uint64_t cycles() const { return cycles_.load(std::memory_order_relaxed); }
    std::uint64_t framesBegun() const { return framesBegun_.load(std::memory_order_relaxed); }

private:
    explicit LtcSource(const TimeSource& time);

    struct Shared {
        ClockCourse course = ClockCourse::still();
        TimecodeRate rate = TimecodeRate::fps25;
        double level = timecodeLevelRange.low;
    };
    struct StreamEvents;
    friend struct StreamEvents;

    // Started and stopped on the main thread. The data thread reads its handle in process, which
    // PipeWire no longer calls once the stream is disconnected, before the handle is cleared.
    std::unique_ptr<PipeWireStream> stream_;
    int preferredSampleRate_ = LtcGenerator::preferredSampleRate;

    // Written by the main thread, read by the data thread.
    SnapshotCell<Shared> shared_;
    std::atomic<int> sampleRate_{0};
    // Written by the data thread.
    std::atomic<int> graphRate_{0};
    std::atomic<std::uint64_t> cycles_{0};
    std::atomic<std::uint64_t> framesBegun_{0};
    // The data thread's own.
    LtcGenerator generator_;
    Shared current_;
    std::int64_t expectedNext_ = 0; // when the sample after the last buffer is heard (0: unknown)
    int expectedRate_ = 0;
};

} // namespace tarnwick
