// What the read-only server answers: the page and the socket to GET only, refusals for the rest,
// and the viewer past the limit told so.
#include "web/WebRoute.h"

#include <gtest/gtest.h>

#include <string>

using namespace tarnwick::web;

namespace {

// A complete set of upgrade headers, each ending its own line, so it can be put straight after a
// request line and a Host header.
const std::string upgradeHeaders =
    "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";

// Adds the blank line that ends the headers, so a head must end with its last header's line break.
// A head that does not decode makes std::get throw and fails the test; the cases below are
// therefore well-formed requests, and it is routing that is tested.
HttpRequest request(const std::string& head)
{
    const auto decoded = decodeHttpRequest(head + "\r\n");
    return std::get<HttpDecoded>(decoded).request;
}

} // namespace

TEST(WebRoute, RequestsGoWhereTheyAsk)
{
    struct Case {
        const char* what;
        std::string head;
        // Whether the limit on viewers has been reached.
        bool full;
        WebRoute route;
    };
    const std::string host = "Host: clock\r\n";
    // The cases fix an order of checks as well as single answers. The method comes before the
    // limit: OPTIONS gets methodNotAllowed even when full, while a GET for the page or the socket
    // gets full. On the socket's path, no upgrade at all is upgradeRequired, but an upgrade with a
    // missing key, another version or HTTP/1.0 is badRequest. Method names are case-sensitive, so
    // "get" is not GET.
    const Case cases[] = {
        {"the page", "GET / HTTP/1.1\r\n" + host, false, WebRoute::page},
        {"the page with options", "GET /?readout=1 HTTP/1.1\r\n" + host, false, WebRoute::page},
        {"the page when full", "GET / HTTP/1.1\r\n" + host, true, WebRoute::full},
        {"the socket", "GET /clock HTTP/1.1\r\n" + host + upgradeHeaders, false, WebRoute::socket},
        {"the socket when full", "GET /clock HTTP/1.1\r\n" + host + upgradeHeaders, true, WebRoute::full},
        {"the socket's path without an upgrade", "GET /clock HTTP/1.1\r\n" + host, false,
         WebRoute::upgradeRequired},
        {"an upgrade without its key",
         "GET /clock HTTP/1.1\r\n" + host +
             "Upgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Version: 13\r\n",
         false, WebRoute::badRequest},
        {"an older WebSocket version",
         "GET /clock HTTP/1.1\r\n" + host +
             "Upgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Version: 8\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n",
         false, WebRoute::badRequest},
        {"an upgrade over HTTP/1.0", "GET /clock HTTP/1.0\r\n" + upgradeHeaders, false, WebRoute::badRequest},
        {"another path", "GET /index.html HTTP/1.1\r\n" + host, false, WebRoute::notFound},
        {"a path that climbs", "GET /../etc/passwd HTTP/1.1\r\n" + host, false, WebRoute::notFound},
        {"POST", "POST / HTTP/1.1\r\n" + host + "Content-Length: 0\r\n", false, WebRoute::methodNotAllowed},
        {"PUT to the socket", "PUT /clock HTTP/1.1\r\n" + host, false, WebRoute::methodNotAllowed},
        {"HEAD", "HEAD / HTTP/1.1\r\n" + host, false, WebRoute::methodNotAllowed},
        {"OPTIONS when full", "OPTIONS / HTTP/1.1\r\n" + host, true, WebRoute::methodNotAllowed},
        {"get in lower case", "get / HTTP/1.1\r\n" + host, false, WebRoute::methodNotAllowed},
        {"a GET with a body", "GET / HTTP/1.1\r\n" + host + "Content-Length: 5\r\n", false,
         WebRoute::badRequest},
        {"a GET with a chunked body", "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n", false,
         WebRoute::badRequest},
    };
    for (const Case& c : cases)
        EXPECT_EQ(routeRequest(request(c.head), c.full), c.route) << c.what;
}

TEST(WebRoute, AnswersAreWholeResponsesThatCloseTheConnection)
{
    const std::string body = "<p>hello</p>";
    // The extra header is passed with its own line break; the function adds the blank line after
    // it.
    const std::string response = httpResponse(200, "OK", "text/html; charset=utf-8", body, "X-Extra: 1\r\n");
    // rfind from position 0 can match only at the very start, which makes it a test of the prefix.
    EXPECT_EQ(response.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    // The body is 12 characters: three for the opening tag, five for the word and four for the
    // closing tag.
    EXPECT_NE(response.find("\r\nContent-Length: 12\r\n"), std::string::npos);
    EXPECT_NE(response.find("\r\nConnection: close\r\n"), std::string::npos);
    EXPECT_NE(response.find("\r\nCache-Control: no-store\r\n"), std::string::npos);
    EXPECT_NE(response.find("Content-Security-Policy: default-src 'none';"), std::string::npos);
    EXPECT_NE(response.find("\r\nX-Extra: 1\r\n\r\n" + body), std::string::npos);
    // The first blank line, its four characters and the body add up to the whole response, so
    // nothing follows the body and no blank line cuts the headers short.
    EXPECT_EQ(response.size(), response.find("\r\n\r\n") + 4 + body.size());

    const std::string refused = responseFor(WebRoute::methodNotAllowed);
    EXPECT_EQ(refused.rfind("HTTP/1.1 405 Method Not Allowed\r\n", 0), 0u);
    // HTTP requires a 405 to name the methods that are allowed.
    EXPECT_NE(refused.find("\r\nAllow: GET\r\n"), std::string::npos);
    EXPECT_EQ(responseFor(WebRoute::notFound).rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
    EXPECT_EQ(responseFor(WebRoute::badRequest).rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u);
    // The answer names the protocol to switch to, as HTTP requires of a server that asks for an
    // upgrade.
    EXPECT_NE(responseFor(WebRoute::upgradeRequired).find("\r\nUpgrade: websocket\r\n"), std::string::npos);
}

TEST(WebRoute, TheViewerPastTheLimitIsToldSoAndWhenToComeBack)
{
    // The limit is passed in and must appear in the text the viewer reads.
    const std::string full = fullResponse(100);
    EXPECT_EQ(full.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u);
    // The wait is given twice, and the two must agree: the header is for clients that heed it, and
    // the refresh in the page makes a browser try again by itself after the same 30 seconds.
    EXPECT_NE(full.find("\r\nRetry-After: 30\r\n"), std::string::npos);
    EXPECT_NE(full.find("This clock already has 100 viewers"), std::string::npos);
    EXPECT_NE(full.find("http-equiv=\"refresh\" content=\"30\""), std::string::npos);
}
