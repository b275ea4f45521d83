#pragma once
// One stream this program offers to the PipeWire graph (a video feed, the timecode), from its
// making to its end. Every stream lives the same life: made and connected without waiting for
// the daemon, ready when the daemon answers (or counted as not started once readyWait has gone
// by without an answer), broken when its daemon goes away, and withdrawn once, by its owner or
// when the application is about to quit. A stream whose making failed half-way is destroyed all
// the same.
//
// What is the owner's own stays with the owner: the node's properties, the formats it offers,
// and the callbacks that negotiate, take buffers or fill them (PipeWire calls them with the
// owner's pointer, on the thread it calls them on). All else runs on the main thread.
#include "clock/TimeSource.h"
#include "pipewire/StreamFailure.h"
#include "pipewire/StreamStart.h"

#include <QMetaObject>

#include <pipewire/stream.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace tarnwick {

class PipeWireConnection;

class PipeWireStream {
public:
    using Failure = StreamFailure;

    // How long a new stream may take to be ready before it counts as not started.
    static constexpr std::chrono::milliseconds readyWait{2000};

    // `time` dates the connection and tells when its wait for the daemon has gone by.
    explicit PipeWireStream(const TimeSource& time) : time_(time) {}
    ~PipeWireStream(); // withdraws the stream
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    // Makes the stream `name` with `properties` (taken over in every case) and connects it as an
    // output (or, for a stream that takes audio in, an input) offering `params`, on the program's connection
    // to the daemon, without waiting for the daemon's answer. `events` are the owner's own callbacks, called
    // with `owner`; they must outlive the stream (a static table). Nothing when it started; after a failure
    // the owner drops the stream.
    std::optional<Failure> start(const char* name, pw_properties* properties, const pw_stream_events& events,
                                 void* owner, pw_stream_flags flags, std::span<const spa_pod*> params,
                                 pw_direction direction = PW_DIRECTION_OUTPUT);

    // Withdraws the stream. Idempotent; also runs when the application is about to quit.
    void stop();
    bool isStopped() const { return stopped_; }
    // It can no longer send: the stream failed or the daemon went away.
    bool isBroken() const;
    // The daemon has the node ready.
    bool isReady() const { return start_.isReady(); }
    // The daemon did not make the node ready: it refused it, or did not answer in time (alive,
    // but not answering). A daemon that went away makes it broken instead.
    bool failedToStart() const;
    // A consumer is linked and the graph is taking what the stream sends.
    bool hasClients() const;
    std::uint32_t nodeId() const;
    // For the owner's calls on the stream; null before the start and once stopped.
    pw_stream* handle() const { return stream_; }

private:
    static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* error);
    bool isDaemonAlive() const;

    const TimeSource& time_;
    std::shared_ptr<PipeWireConnection> connection_;
    pw_stream* stream_ = nullptr;
    spa_hook stateHook_{};
    pw_stream_events stateEvents_{};
    spa_hook ownerHook_{};
    pw_stream_state state_ = PW_STREAM_STATE_UNCONNECTED; // kept current by the state callback
    StreamStart start_;
    QMetaObject::Connection quitObserver_;
    bool stopped_ = false;
};

} // namespace tarnwick
