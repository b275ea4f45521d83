#pragma once
// The program's one link to the PipeWire daemon. The event loop is PipeWire's own, driven from
// the Qt main thread through a socket notifier, so every PipeWire callback runs on the main
// thread and nothing needs a lock.
//
// The daemon may go away at any moment (a restarted user session): the connection is then
// marked dead and stays dead; the next stream asks for a connection and gets a fresh one.
#include <memory>

struct pw_core;
struct pw_loop;
struct pw_stream;

namespace tarnwick {

class PipeWireConnection {
public:
    ~PipeWireConnection();
    PipeWireConnection(const PipeWireConnection&) = delete;
    PipeWireConnection& operator=(const PipeWireConnection&) = delete;

    // The live connection, connecting first when there is none or the last one died.
    // Nothing when no daemon answers.
    static std::shared_ptr<PipeWireConnection> acquire();

    // Forgets the current connection, so that the next acquire() connects afresh (for example
    // after the environment was pointed at another daemon). Streams that still hold the old
    // connection keep it until they are dropped.
    static void forget();

    pw_core* core() const { return core_; }
    bool isAlive() const { return alive_; }

private:
    PipeWireConnection() = default;
    static void onCoreError(void* data, unsigned id, int seq, int res, const char* message);

    pw_core* core_ = nullptr;
    bool alive_ = false;
    struct Listener;
    std::unique_ptr<Listener> listener_;
};

} // namespace tarnwick
