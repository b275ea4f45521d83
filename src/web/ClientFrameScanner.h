#pragma once
// The frames a viewer's connection carries after its handshake, looked at as they arrive and
// before Qt's socket reads them: only their heads matter here (what kind of frame, whether it is
// masked, how long it is), so that every frame a client sends, pings included, counts against
// what one client may send, and a frame no browser would send ends the connection. Payloads are
// skipped by count, never kept: whatever it is fed, the scanner holds at most one frame head.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tarnwick::web {

enum class ClientFrameFault {
    unmasked,   // a client's frame must be masked
    badLength,  // a 64-bit length with its top bit set
    badControl, // a control frame (close, ping, pong) longer than 125 bytes or fragmented
};

struct ClientFrameScan {
    int frames = 0; // frame heads completed in the bytes given
    std::optional<ClientFrameFault> fault;
    friend bool operator==(const ClientFrameScan&, const ClientFrameScan&) = default;
};

class ClientFrameScanner {
public:
    // Feeds the next bytes of the stream, in order, in pieces of any size. After a fault the
    // scanner stays faulted and reads nothing more.
    ClientFrameScan feed(std::span<const std::uint8_t> bytes);

    bool faulted() const { return fault_.has_value(); }

private:
    std::optional<ClientFrameFault> fault_;
    std::uint8_t head_[14] = {};
    std::size_t headHave_ = 0;
    std::uint64_t payloadLeft_ = 0;
};

} // namespace tarnwick::web
