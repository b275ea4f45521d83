/*
 * Mirrors the daemon's nodes in a map that registry callbacks fill on the loop's own thread and
 * lookups read from the caller's. The loop lock guards the PipeWire objects, while `mutex_` guards
 * the map alone, so a lookup needs no loop lock.
 */
#include "PipeWireClient.h"

#include <pipewire/pipewire.h>

namespace tarnwick::test {

struct PipeWireClient::Hooks {
    // PipeWire keeps pointers to both members, so they must outlive the listener.
    spa_hook registryHook{};
    pw_registry_events registryEvents{};

    static void global(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props)
    {
        // Ports, links and other kinds of object are announced here too.
        if (!props || std::string(type) != PW_TYPE_INTERFACE_Node) return;
        auto* self = static_cast<PipeWireClient*>(data);
        Properties values;
        const spa_dict_item* item;
        // A null value is stored as an empty string, since std::string cannot be built from null.
        spa_dict_for_each(item, props) values[item->key] = item->value ? item->value : "";
        std::lock_guard lock(self->mutex_);
        self->nodes_[id] = std::move(values);
    }
    static void globalRemove(void* data, uint32_t id)
    {
        auto* self = static_cast<PipeWireClient*>(data);
        std::lock_guard lock(self->mutex_);
        // Ids of objects that are not nodes arrive here as well; erasing an absent key does
        // nothing.
        self->nodes_.erase(id);
    }
};

PipeWireClient::PipeWireClient(const char* name) : hooks_(std::make_unique<Hooks>())
{
    pw_init(nullptr, nullptr);
    loop_ = pw_thread_loop_new(name, nullptr);
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    pw_thread_loop_start(loop_);
    // The loop thread already runs, so setup holds its lock. Nodes arrive only after the unlock,
    // so a lookup straight after construction may find none.
    pw_thread_loop_lock(loop_);
    core_ = pw_context_connect(context_, nullptr, 0);
    if (core_) {
        registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
        hooks_->registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
        hooks_->registryEvents.global = &Hooks::global;
        hooks_->registryEvents.global_remove = &Hooks::globalRemove;
        pw_registry_add_listener(registry_, &hooks_->registryHook, &hooks_->registryEvents, this);
    }
    pw_thread_loop_unlock(loop_);
}

PipeWireClient::~PipeWireClient()
{
    pw_thread_loop_lock(loop_);
    if (registry_) {
        spa_hook_remove(&hooks_->registryHook);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    }
    if (core_) pw_core_disconnect(core_);
    // Stopping joins the loop thread, which would deadlock if this thread still held the lock.
    pw_thread_loop_unlock(loop_);
    pw_thread_loop_stop(loop_);
    pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
}

void PipeWireClient::lock() const
{
    pw_thread_loop_lock(loop_);
}

void PipeWireClient::unlock() const
{
    pw_thread_loop_unlock(loop_);
}

std::optional<PipeWireClient::Properties> PipeWireClient::node(std::uint32_t id) const
{
    std::lock_guard lock(mutex_);
    const auto it = nodes_.find(id);
    if (it == nodes_.end()) return std::nullopt;
    return it->second;
}

int PipeWireClient::nodesNamed(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const auto& [id, props] : nodes_) {
        const auto it = props.find(PW_KEY_NODE_NAME);
        count += it != props.end() && it->second == name;
    }
    return count;
}

std::optional<std::uint32_t> PipeWireClient::nodeNamed(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    for (const auto& [id, props] : nodes_) {
        const auto it = props.find(PW_KEY_NODE_NAME);
        // With duplicate names the lowest id wins, as the map is ordered by id.
        if (it != props.end() && it->second == name) return id;
    }
    return std::nullopt;
}

} // namespace tarnwick::test
