/*
 * Takes a stream from connecting to withdrawal, with PipeWire's state callback feeding the
 * queries. start() takes the shared connection, hooks both listeners and then connects. The
 * callback keeps the latest state and latches readiness; the queries weigh these against the
 * connection's life and the clock. stop() is final, since stopped_ is never reset.
 */
#include "pipewire/PipeWireStream.h"

#include "pipewire/PipeWireConnection.h"

#include <QCoreApplication>

#include <pipewire/pipewire.h>

namespace tarnwick {

std::optional<PipeWireStream::Failure> PipeWireStream::start(const char* name, pw_properties* properties,
                                                             const pw_stream_events& events, void* owner,
                                                             pw_stream_flags flags,
                                                             std::span<const spa_pod*> params,
                                                             pw_direction direction)
{
    connection_ = PipeWireConnection::acquire();
    if (!connection_) {
        // pw_stream_new takes the properties over even when it fails, so only this path has to
        // free them.
        pw_properties_free(properties);
        return Failure::noDaemon;
    }
    stream_ = pw_stream_new(connection_->core(), name, properties);
    if (!stream_) return Failure::refused;
    // The stream's state is followed here; the owner's listener sees only its own callbacks.
    stateEvents_.version = PW_VERSION_STREAM_EVENTS;
    stateEvents_.state_changed = &PipeWireStream::onStateChanged;
    pw_stream_add_listener(stream_, &stateHook_, &stateEvents_, this);
    pw_stream_add_listener(stream_, &ownerHook_, &events, owner);

    // Set before connecting: assigned later, it would wipe a readiness already noted. Connected at
    // 10 s, the wait ends at 12 s.
    start_ = StreamStart(time_.now(), readyWait);
    if (pw_stream_connect(stream_, direction, PW_ID_ANY, flags, params.data(),
                          static_cast<uint32_t>(params.size())) < 0)
        return Failure::refused;

    if (auto* app = QCoreApplication::instance())
        quitObserver_ = QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { stop(); });
    return std::nullopt;
}

PipeWireStream::~PipeWireStream()
{
    // Runs while connection_ is still held, as the stream must go before its core.
    stop();
}

void PipeWireStream::stop()
{
    if (stopped_) return;
    stopped_ = true;
    // The lambda captures this but lives with the application, so it must not outlast the stream.
    if (quitObserver_) QObject::disconnect(quitObserver_);
    quitObserver_ = {};
    if (stream_) {
        // Once disconnected PipeWire calls none of the owner's callbacks any more (not even on its
        // data thread), so what they use may go. A stream whose connecting failed is destroyed
        // the same way.
        pw_stream_disconnect(stream_);
        pw_stream_destroy(stream_);
        stream_ = nullptr;
    }
}

void PipeWireStream::onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*)
{
    auto* self = static_cast<PipeWireStream*>(data);
    self->state_ = state;
    if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING) self->start_.noteReady();
}

bool PipeWireStream::isDaemonAlive() const
{
    return connection_ && connection_->isAlive();
}

bool PipeWireStream::isBroken() const
{
    // Also true before start(), while no connection is held.
    return !stopped_ && (!isDaemonAlive() || state_ == PW_STREAM_STATE_ERROR);
}

bool PipeWireStream::failedToStart() const
{
    // An error before readiness makes this and isBroken() both true; a dead daemon, only
    // isBroken().
    return !stopped_ && start_.hasFailed(isDaemonAlive(), state_ == PW_STREAM_STATE_ERROR, time_.now());
}

bool PipeWireStream::hasClients() const
{
    // state_ is merely the last state reported, so the daemon is checked too.
    return !stopped_ && stream_ && isDaemonAlive() && state_ == PW_STREAM_STATE_STREAMING;
}

std::uint32_t PipeWireStream::nodeId() const
{
    return stream_ ? pw_stream_get_node_id(stream_) : SPA_ID_INVALID;
}

} // namespace tarnwick
