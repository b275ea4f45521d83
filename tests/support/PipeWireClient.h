#pragma once
// A PipeWire client of the tests' own on a thread of its own, watching the daemon's nodes. The
// tests' receivers (the video consumer, the timecode recorder) make their streams on its core,
// under its loop's lock.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_registry;

namespace tarnwick::test {

class PipeWireClient {
public:
    // Connects to the daemon the environment names; `name` names the client's thread.
    explicit PipeWireClient(const char* name);
    ~PipeWireClient();
    PipeWireClient(const PipeWireClient&) = delete;
    PipeWireClient& operator=(const PipeWireClient&) = delete;

    bool isConnected() const { return core_ != nullptr; }
    pw_core* core() const { return core_; }
    void lock() const;
    void unlock() const;

    using Properties = std::map<std::string, std::string>;
    // The properties of the node with this id, or nothing when no such node exists.
    std::optional<Properties> node(std::uint32_t id) const;
    // How many nodes carry this node.name, and the id of one of them.
    int nodesNamed(const std::string& name) const;
    std::optional<std::uint32_t> nodeNamed(const std::string& name) const;

private:
    struct Hooks;
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    std::unique_ptr<Hooks> hooks_;
    mutable std::mutex mutex_;
    std::map<std::uint32_t, Properties> nodes_;
};

} // namespace tarnwick::test
