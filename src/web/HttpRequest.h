#pragma once
// The head of an HTTP/1.x request as it arrives from a browser on the network: a pure function of
// the bytes received so far, with no networking of its own. It answers "not yet" while the head
// is incomplete and within bounds, a whole request once the empty line has arrived, or the status
// to refuse it with. Nothing it is given can make it read outside the bytes or keep more than the
// bounds allow.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarnwick::web {

struct HttpHeader {
    std::string name; // lower case
    std::string value;
    friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};

struct HttpRequest {
    std::string method;
    std::string path; // the target up to "?", always starting with "/"; the query is the page's own
    int minorVersion = 1;
    std::vector<HttpHeader> headers; // in the order sent
    // The head announces a body (a length above 0, or any transfer coding). Nothing here reads a
    // body: a viewer's GET has none, and a request that has one is refused.
    bool announcesBody = false;

    // The first value of a header (name in lower case), if sent.
    const std::string* header(std::string_view name) const;
    // Whether a comma-separated header holds `token`, compared without regard to case
    // ("Connection: keep-alive, Upgrade" holds "upgrade").
    bool hasToken(std::string_view name, std::string_view token) const;
};

// What a head may take. A browser's request to this server is well under 2 KiB with a dozen
// headers; the bounds leave room for cookies that a browser sends for another service on the same
// host, and nothing more.
struct HttpLimits {
    std::size_t maxHeadBytes = 16 * 1024; // request line, headers and the empty line
    std::size_t maxHeaders = 64;
};

struct HttpIncomplete {
    friend bool operator==(HttpIncomplete, HttpIncomplete) = default;
};

struct HttpDecoded {
    HttpRequest request;
    std::size_t consumed = 0; // bytes of the head, the empty line included
};

// A request the server refuses before looking at what it asks for.
struct HttpRefusal {
    int status = 400;        // 400, 414, 431 or 505
    std::string_view reason; // the status's reason phrase
    std::string_view detail; // one sentence for the error page
    friend bool operator==(const HttpRefusal&, const HttpRefusal&) = default;
};

using HttpDecodeResult = std::variant<HttpIncomplete, HttpDecoded, HttpRefusal>;

// Decodes the head at the start of `bytes` (everything received on the connection so far).
HttpDecodeResult decodeHttpRequest(std::span<const std::uint8_t> bytes, const HttpLimits& limits = {});
HttpDecodeResult decodeHttpRequest(std::string_view bytes, const HttpLimits& limits = {});

} // namespace tarnwick::web
