#pragma once
// What a browser does with the clock's web view, on plain sockets so that the soak controls every
// step: it fetches the page (and the icon a browser asks for next), opens the clock's WebSocket
// with a checked handshake, makes the page's time exchanges, answers the server's pings and reads
// the clock's messages for a while, then leaves with a close handshake or by dropping the
// connection. Blocking, with a deadline on every step; one visit on the calling thread.
#include <chrono>
#include <cstdint>
#include <random>
#include <string>

namespace tarnwick::soak {

struct Visit {
    bool pageServed = false;                       // 200, HTML, the page's embedded clock state in it
    bool socketOpen = false;                       // 101 with the right Sec-WebSocket-Accept
    long face = 0, state = 0, sync = 0, other = 0; // text messages received, by type
    bool closedCleanly = false;                    // our close answered by the server's
    bool dropped = false;                          // we dropped the TCP connection
    std::string failure;                           // empty when the visit did what a browser's would
};

enum class Leave { close, drop, reset };

// A visit to the web view at 127.0.0.1:`port` that stays `stay` with its socket open.
Visit visitWebView(int port, std::chrono::milliseconds stay, Leave leave, bool askForIcon,
                   std::mt19937& random);

// The WebSocket's accept value for a key (RFC 6455, 4.2.2).
std::string webSocketAccept(const std::string& key);

} // namespace tarnwick::soak
