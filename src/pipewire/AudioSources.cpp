/*
 * Mirrors the daemon's audio source nodes in a local list that registry events keep current.
 * refresh() takes a connection, binds the registry, attaches both listeners and then asks for a
 * round trip; from there the callbacks in Registry fill the list, and list() and named() hand out
 * copies. Nothing reconnects by itself: once the connection dies the queries answer empty until
 * refresh() is called again.
 */
#include "pipewire/AudioSources.h"

#include "pipewire/PipeWireConnection.h"

#include <pipewire/pipewire.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <unistd.h>

namespace tarnwick {
namespace {

// A missing dictionary or key gives an empty string, which the number conversions below turn into
// 0.
std::string text(const spa_dict* props, const char* key)
{
    const char* value = props ? spa_dict_lookup(props, key) : nullptr;
    return value ? std::string(value) : std::string();
}

bool isAudioSource(const std::string& mediaClass)
{
    return mediaClass == "Audio/Source" || mediaClass == "Audio/Source/Virtual" ||
           mediaClass == "Audio/Duplex";
}

} // namespace

// The listeners hold pointers to this object and to its hooks and event tables, so it must stay at
// one address until the hooks are removed; that is why it lives behind a unique_ptr.
struct AudioSources::Registry {
    pw_registry* registry = nullptr;
    spa_hook hook{};
    pw_registry_events events{};
    // The daemon's answer to a round trip asked for after the registry: every node it had then
    // has been announced.
    spa_hook coreHook{};
    pw_core_events coreEvents{};
    int syncSeq = -1;
    bool synced = false;

    static void done(void* data, uint32_t id, int seq)
    {
        auto* self = static_cast<Registry*>(data);
        // Other round trips on the same core end in a done event too, so only the matching
        // sequence number counts.
        if (id == PW_ID_CORE && seq == self->syncSeq) self->synced = true;
    }
    std::vector<Source> sources;
    std::map<std::uint32_t, bool> clientsOurs; // client id: made by this process

    static void global(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props)
    {
        auto* self = static_cast<Registry*>(data);
        if (std::string_view(type) == PW_TYPE_INTERFACE_Client) {
            // The daemon's own record of the client's process, or what the client says of itself.
            std::string pid = text(props, PW_KEY_SEC_PID);
            if (pid.empty()) pid = text(props, PW_KEY_APP_PROCESS_ID);
            // A client that states no process ID is recorded as not ours.
            self->clientsOurs[id] = !pid.empty() && std::strtol(pid.c_str(), nullptr, 10) == long(getpid());
            // A client may be announced before or after its nodes, so the marks are worked out
            // again after either arrives.
            self->markOurs();
            return;
        }
        if (std::string_view(type) != PW_TYPE_INTERFACE_Node) return;
        if (!isAudioSource(text(props, PW_KEY_MEDIA_CLASS))) return;
        Source s;
        s.id = id;
        s.serial = std::strtoull(text(props, PW_KEY_OBJECT_SERIAL).c_str(), nullptr, 10);
        s.name = text(props, PW_KEY_NODE_NAME);
        s.description = text(props, PW_KEY_NODE_DESCRIPTION);
        if (s.description.empty()) s.description = s.name;
        s.client = std::uint32_t(std::strtoul(text(props, PW_KEY_CLIENT_ID).c_str(), nullptr, 10));
        // A source without a name could not be asked for through named(), so it is left out.
        if (s.name.empty()) return;
        self->sources.push_back(s);
        self->markOurs();
    }

    static void globalRemove(void* data, uint32_t id)
    {
        auto* self = static_cast<Registry*>(data);
        // The event carries only an ID, not a type, so both collections are tried; the one without
        // that ID is left unchanged.
        std::erase_if(self->sources, [id](const Source& s) { return s.id == id; });
        self->clientsOurs.erase(id);
    }

    void markOurs()
    {
        for (Source& s : sources) {
            const auto it = clientsOurs.find(s.client);
            // A source whose client has not been announced counts as another program's until it
            // is.
            s.ours = it != clientsOurs.end() && it->second;
        }
    }
};

AudioSources::AudioSources() = default;

AudioSources::~AudioSources()
{
    drop();
}

void AudioSources::drop()
{
    // The hooks are linked into listener lists and must come out before the Registry holding them
    // is freed. A null registry means refresh() failed before adding them, so there is nothing to
    // unhook. The connection is released last because the proxy belongs to it.
    if (registry_ && registry_->registry) {
        spa_hook_remove(&registry_->hook);
        spa_hook_remove(&registry_->coreHook);
        if (connection_ && connection_->isAlive())
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_->registry));
    }
    registry_.reset();
    connection_.reset();
}

void AudioSources::refresh()
{
    // A live connection here implies a registry, since the failure path below drops both.
    // isComplete() and list() rely on that when they use registry_ unchecked.
    if (connection_ && connection_->isAlive()) return;
    drop();
    connection_ = PipeWireConnection::acquire();
    if (!connection_) return;
    registry_ = std::make_unique<Registry>();
    registry_->registry = pw_core_get_registry(connection_->core(), PW_VERSION_REGISTRY, 0);
    if (!registry_->registry) {
        drop();
        return;
    }
    registry_->events.version = PW_VERSION_REGISTRY_EVENTS;
    registry_->events.global = &Registry::global;
    registry_->events.global_remove = &Registry::globalRemove;
    pw_registry_add_listener(registry_->registry, &registry_->hook, &registry_->events, registry_.get());
    registry_->coreEvents.version = PW_VERSION_CORE_EVENTS;
    registry_->coreEvents.done = &Registry::done;
    pw_core_add_listener(connection_->core(), &registry_->coreHook, &registry_->coreEvents, registry_.get());
    registry_->syncSeq = pw_core_sync(connection_->core(), PW_ID_CORE, 0);
}

bool AudioSources::isComplete() const
{
    // The connection is tested first: registry_ is null before a successful refresh(), and synced
    // stays true after a connection has died.
    return isConnected() && registry_->synced;
}

bool AudioSources::isConnected() const
{
    return connection_ && connection_->isAlive();
}

std::vector<AudioSources::Source> AudioSources::list() const
{
    // A dead connection leaves its old sources in registry_ until the next refresh(), and this
    // keeps them from being returned.
    if (!isConnected()) return {};
    return registry_->sources;
}

std::vector<AudioSources::Source> AudioSources::named(const std::string& name) const
{
    std::vector<Source> found;
    for (const Source& s : list())
        if (s.name == name) found.push_back(s);
    // Stable, so each group keeps the daemon's order: ours A, then others B and C, becomes B, C,
    // A.
    std::stable_partition(found.begin(), found.end(), [](const Source& s) { return !s.ours; });
    return found;
}

} // namespace tarnwick
