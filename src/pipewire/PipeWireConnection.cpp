#include "pipewire/PipeWireConnection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <pipewire/pipewire.h>

#include <cerrno>

namespace tarnwick {

struct PipeWireConnection::Listener {
    spa_hook hook{};
    pw_core_events events{};
};

namespace {

// The loop and context live as long as the process: PipeWire's global state is set up once,
// and tearing it down at exit would race the destruction of the Qt objects that drive it.
struct LoopState {
    pw_loop* loop = nullptr;
    pw_context* context = nullptr;
    QPointer<QSocketNotifier> notifier;
    std::shared_ptr<PipeWireConnection> current;
};

LoopState& state()
{
    static LoopState* s = [] {
        pw_init(nullptr, nullptr);
        auto* st = new LoopState;
        st->loop = pw_loop_new(nullptr);
        // No mlock of buffer memory: it faults in every page of a receiver's buffers on the main
        // loop as they arrive (25-45 ms for the face's); the video feeds fault them in on a worker.
        // The configuration PipeWire's own players and recorders load: its real-time module gives
        // the data thread, which makes the timecode's samples, real-time scheduling where the
        // system allows it (RTKit, or a real-time limit), and is skipped quietly where it does not.
        if (st->loop)
            st->context = pw_context_new(
                st->loop,
                pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", "mem.allow-mlock", "false", nullptr),
                0);
        return st;
    }();
    return *s;
}

void runReadyWork(int timeoutMs)
{
    LoopState& s = state();
    if (!s.loop) return;
    pw_loop_enter(s.loop);
    pw_loop_iterate(s.loop, timeoutMs);
    pw_loop_leave(s.loop);
}

// Watch the loop's descriptor from the Qt main thread. Made again if the application object
// that owned the previous notifier is gone.
void ensureNotifier()
{
    LoopState& s = state();
    if (s.notifier || !s.loop || !QCoreApplication::instance()) return;
    const int fd = pw_loop_get_fd(s.loop);
    if (fd < 0) return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { runReadyWork(0); });
    s.notifier = notifier;
}

} // namespace

void PipeWireConnection::onCoreError(void* data, unsigned id, int, int res, const char*)
{
    // Errors about single objects (a stream's node, a link) reach their own listeners; an
    // error about the core itself means the daemon is gone. Except "unknown resource": the daemon
    // saying so of an object it already removed (an input stream whose source went away, still
    // updating its node) is about that object alone, and every other stream goes on.
    if (id == PW_ID_CORE && res != -ENOENT) static_cast<PipeWireConnection*>(data)->alive_ = false;
}

std::shared_ptr<PipeWireConnection> PipeWireConnection::acquire()
{
    LoopState& s = state();
    if (!s.context) return nullptr;
    ensureNotifier();
    if (s.current && s.current->alive_) return s.current;
    s.current.reset();

    pw_loop_enter(s.loop);
    pw_core* core = pw_context_connect(s.context, nullptr, 0);
    pw_loop_leave(s.loop);
    if (!core) return nullptr;

    std::shared_ptr<PipeWireConnection> connection(new PipeWireConnection);
    connection->core_ = core;
    connection->alive_ = true;
    connection->listener_ = std::make_unique<Listener>();
    connection->listener_->events.version = PW_VERSION_CORE_EVENTS;
    connection->listener_->events.error = &PipeWireConnection::onCoreError;
    pw_core_add_listener(core, &connection->listener_->hook, &connection->listener_->events,
                         connection.get());
    s.current = connection;
    return connection;
}

void PipeWireConnection::forget()
{
    state().current.reset();
}

PipeWireConnection::~PipeWireConnection()
{
    if (!core_) return;
    LoopState& s = state();
    pw_loop_enter(s.loop);
    spa_hook_remove(&listener_->hook);
    pw_core_disconnect(core_);
    pw_loop_leave(s.loop);
}

} // namespace tarnwick
