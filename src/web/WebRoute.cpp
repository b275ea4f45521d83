/*
 * Picks the answer to a decoded request and builds the bytes of the plain answers. routeRequest
 * only decides; its caller serves the page, hands over the socket, or takes the remaining routes
 * to responseFor or fullResponse. Those wrap a short text in page and pass it to httpResponse,
 * which puts the shared headers on every response built here.
 */
#include "web/WebRoute.h"

namespace tarnwick::web {

// The tests run from the general to the particular, and a full house is reported only for a
// request that would otherwise be served. With no place left, an unknown path still gets 404 and a
// plain GET of the socket's path still gets 426.
WebRoute routeRequest(const HttpRequest& request, bool full)
{
    if (request.method != "GET") return WebRoute::methodNotAllowed;
    // A GET carries no body; one that announces a body is not a viewer's.
    if (request.announcesBody) return WebRoute::badRequest;
    if (request.path == pagePath) return full ? WebRoute::full : WebRoute::page;
    if (request.path == socketPath) {
        if (!request.hasToken("upgrade", "websocket")) return WebRoute::upgradeRequired;
        // Qt's WebSocket server checks the handshake again, but it drops one it does not take
        // without a word (and answers an unknown version with a bare 400): a handshake that no
        // browser sends is refused here, with an answer of our own.
        const std::string* version = request.header("sec-websocket-version");
        const std::string* key = request.header("sec-websocket-key");
        // A missing header is a null pointer, so each is tested before it is read. The key is 16
        // bytes in base64, hence 24 characters, and the upgrade needs HTTP/1.1, so a minor version
        // of 0 is refused.
        if (!request.hasToken("connection", "upgrade") || !version || *version != "13" || !key ||
            key->size() != 24 || request.minorVersion < 1)
            return WebRoute::badRequest;
        return full ? WebRoute::full : WebRoute::socket;
    }
    return WebRoute::notFound;
}

std::string httpResponse(int status, std::string_view reason, std::string_view contentType,
                         std::string_view body, std::string_view extraHeaders)
{
    std::string out;
    out.reserve(body.size() + 512);
    out += "HTTP/1.1 ";
    out += std::to_string(status);
    out += ' ';
    out += reason;
    out += "\r\nContent-Type: ";
    out += contentType;
    out += "\r\nContent-Length: ";
    // Counted in bytes, not characters, as HTTP requires: a UTF-8 "é" in the body adds 2.
    out += std::to_string(body.size());
    // The clock changes every moment; nothing of it may be served from a cache.
    out += "\r\nCache-Control: no-store\r\nConnection: close\r\n";
    // Both header blocks go in as they are, so each line in them must end in CR LF. The bare CR LF
    // after them makes the empty line that ends the head; an unfinished last line would swallow
    // it.
    out += pageSecurityHeaders;
    out += extraHeaders;
    out += "\r\n";
    out += body;
    return out;
}

namespace {

// The three strings go in as HTML, unescaped, so callers can use tags such as <b> and must pass
// text that is already valid markup.
std::string page(std::string_view title, std::string_view text, std::string_view head = {})
{
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";
    out += head;
    out += "<title>";
    out += title;
    // The style is inline because the policy sent with the page allows no stylesheet from a file.
    out += "</title><style>body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:"
           "center;background:#000;color:#fff;font:clamp(16px,4vmin,48px) sans-serif;text-align:center}"
           "p{max-width:30em;padding:1em}</style></head><body><p>";
    out += text;
    out += "</p></body></html>\n";
    return out;
}

} // namespace

std::string errorResponse(int status, std::string_view reason, std::string_view detail,
                          std::string_view extraHeaders)
{
    // Status 404 with "Not Found" gives "404 Not Found", used both as the title and as the bold
    // first line.
    std::string title = std::to_string(status) + " " + std::string(reason);
    std::string text = "<b>" + title + "</b><br>" + std::string(detail);
    return httpResponse(status, reason, "text/html; charset=utf-8", page(title, text), extraHeaders);
}

std::string responseFor(WebRoute route)
{
    switch (route) {
    case WebRoute::notFound:
        return errorResponse(404, "Not Found", "This server shows the clock at / and nothing else.");
    case WebRoute::methodNotAllowed:
        return errorResponse(405, "Method Not Allowed", "The clock can be looked at, not changed.",
                             "Allow: GET\r\n");
    case WebRoute::badRequest:
        return errorResponse(400, "Bad Request",
                             "This request is not one a browser showing the clock sends.");
    case WebRoute::upgradeRequired:
        return errorResponse(426, "Upgrade Required", "This address is the clock's WebSocket.",
                             "Upgrade: websocket\r\nConnection: Upgrade\r\n");
    case WebRoute::full:
        return fullResponse(0);
    // These two need the clock page or the connection itself, which a route alone does not give;
    // they fall through to the 500 below.
    case WebRoute::page:
    case WebRoute::socket:
        break;
    }
    return errorResponse(500, "Internal Server Error", "No answer was made for this request.");
}

std::string fullResponse(int maxViewers)
{
    // The number brings its own space: 8 gives "already has 8 viewers", while 0 or less leaves it
    // out and gives "already has viewers".
    const std::string limit = maxViewers > 0 ? std::to_string(maxViewers) + " " : std::string();
    const std::string text = "<b>This clock already has " + limit +
                             "viewers, as many as it serves.</b><br>This page tries again every 30 seconds; "
                             "it shows the clock as soon as a place is free.";
    // Calls page directly, since errorResponse has no way to pass the refresh tag. The 30 seconds
    // stand in the text, the tag and Retry-After, and must be changed together.
    return httpResponse(503, "Service Unavailable", "text/html; charset=utf-8",
                        page("Tarnwick: no place free", text, "<meta http-equiv=\"refresh\" content=\"30\">"),
                        "Retry-After: 30\r\n");
}

} // namespace tarnwick::web
