#pragma once
// A receiver of the tests' own: a separate PipeWire client on its own thread that watches the
// daemon's nodes, and an input stream it links itself to a chosen source (the session manager
// leaves it alone: it asks for no automatic link). It negotiates buffers as GStreamer's
// pipewiresrc does and never reconnects on its own.
#include "PipeWireClient.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct pw_stream;
struct pw_proxy;
struct pw_buffer;

namespace tarnwick::test {

class TestConsumer {
public:
    TestConsumer();
    ~TestConsumer();
    TestConsumer(const TestConsumer&) = delete;
    TestConsumer& operator=(const TestConsumer&) = delete;

    bool isConnected() const { return client_.isConnected(); }

    // The properties of the node with this id, or nothing when no such node exists.
    std::optional<std::map<std::string, std::string>> node(std::uint32_t id) const;
    // How many nodes carry this node.name.
    int nodesNamed(const std::string& name) const;
    // The id of a node with this node.name, if there is one.
    std::optional<std::uint32_t> nodeNamed(const std::string& name) const;

    // Makes the input stream and links it to `sourceNode`. False when either step fails.
    bool linkTo(std::uint32_t sourceNode);
    // Drops the input stream (and with it the link).
    void unlink();

    struct Format {
        std::uint32_t videoFormat = 0;
        QSize size;
        int framerateNum = -1, framerateDenom = -1;
        int maxFramerateNum = -1, maxFramerateDenom = -1;
    };
    struct Frame {
        QSize size;
        int stride = 0;
        QByteArray bytes;
        std::uint64_t sequence = 0;
    };
    std::optional<Format> format() const;
    int frameCount() const;
    std::optional<Frame> lastFrame() const;
    // How many buffers the link agreed on, once it has them.
    std::optional<int> bufferCount() const;

    // While holding, every frame received is kept instead of being handed back, as a stalled
    // receiver (or one whose pipeline queues frames) would. Frames already kept stay kept until
    // releaseBuffers() hands them all back.
    void holdBuffers(bool hold);
    void releaseBuffers();
    int buffersHeld() const;

private:
    struct Hooks;
    friend struct Hooks;

    PipeWireClient client_{"test-consumer"};
    pw_stream* stream_ = nullptr;
    pw_proxy* link_ = nullptr;
    std::unique_ptr<Hooks> hooks_;

    mutable std::mutex mutex_;
    std::optional<Format> format_;
    int frames_ = 0;
    std::optional<Frame> last_;
    int state_ = 0;
    bool holding_ = false;
    std::vector<pw_buffer*> held_;
    std::optional<int> bufferCount_;
};

} // namespace tarnwick::test
