#pragma once
// The audio sources the daemon lists, as a recording program offers them: each node whose media
// class is an audio source, by its description, with the name it is asked for by and whether this
// program made it. Kept current from the daemon's registry on the main thread; empty while no
// daemon answers (refresh() connects again).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct pw_registry;

namespace tarnwick {

class PipeWireConnection;

class AudioSources {
public:
    struct Source {
        std::uint32_t id = 0;
        std::uint64_t serial = 0;
        std::string name;        // node.name
        std::string description; // node.description (the name when it has none)
        std::uint32_t client = 0;
        bool ours = false; // made by this program
    };

    AudioSources();
    ~AudioSources();
    AudioSources(const AudioSources&) = delete;
    AudioSources& operator=(const AudioSources&) = delete;

    // Connects when there is no live connection (the daemon came back). Cheap when connected.
    void refresh();
    bool isConnected() const;
    // Every source the daemon had when the list was made has been heard of: a source missing
    // from it then is really missing.
    bool isComplete() const;
    // In the order the daemon announced them.
    std::vector<Source> list() const;
    // The sources named `name`: made by another program first.
    std::vector<Source> named(const std::string& name) const;

private:
    struct Registry;
    void drop();

    std::shared_ptr<PipeWireConnection> connection_;
    std::unique_ptr<Registry> registry_;
};

} // namespace tarnwick
