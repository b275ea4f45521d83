#pragma once
// What the web view answers to a decoded request, and the bytes of its plain answers. The view is
// read-only: it serves one page and one WebSocket, to GET only, and nothing a request says can
// change the clock.
#include "web/HttpRequest.h"

#include <string>
#include <string_view>

namespace tarnwick::web {

inline constexpr std::string_view pagePath = "/";
inline constexpr std::string_view socketPath = "/clock";

enum class WebRoute {
    page,             // 200 with the page
    socket,           // hand the connection to the WebSocket server
    full,             // 503: every viewer's place is taken
    notFound,         // 404
    methodNotAllowed, // 405, with "Allow: GET"
    badRequest,       // 400: a GET with a body, or a broken WebSocket handshake
    upgradeRequired,  // 426: a plain GET of the socket's path
};

// `full`: the viewers have reached their limit, so neither the page nor a new socket is served.
WebRoute routeRequest(const HttpRequest& request, bool full);

// A whole response with a body, closing the connection after it: every answer of this server is
// one response on its own connection, so no connection sits idle between requests.
std::string httpResponse(int status, std::string_view reason, std::string_view contentType,
                         std::string_view body, std::string_view extraHeaders = {});

// The small pages of the answers other than the clock page.
std::string errorResponse(int status, std::string_view reason, std::string_view detail,
                          std::string_view extraHeaders = {});
std::string responseFor(WebRoute route);
// The answer to the viewer past the limit: a page that says so and retries by itself.
std::string fullResponse(int maxViewers);

// The headers every page of this server carries: nothing may be loaded from anywhere else.
inline constexpr std::string_view pageSecurityHeaders =
    "Content-Security-Policy: default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    "img-src data:; connect-src 'self'; base-uri 'none'; form-action 'none'\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Referrer-Policy: no-referrer\r\n";

} // namespace tarnwick::web
