// What the read-only server answers: the page and the socket to GET only, refusals for the rest,
// and the viewer past the limit told so.
#include "web/WebRoute.h"

#include <gtest/gtest.h>

#include <string>

using namespace tarnwick::web;

namespace {

// Each fragment ends in its own CR LF, so a case can join them in any order. They are built from
// one another and read again by the table below. Within one source file such constants are
// initialized from top to bottom, so a fragment has to stay above whatever uses it.
const std::string host = "Host: clock\r\n";
const std::string socketGet = "GET /clock HTTP/1.1\r\n" + host;
const std::string upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\n";
const std::string version13 = "Sec-WebSocket-Version: 13\r\n";
// The value is 24 characters of base64, the length that 16 bytes encode to; the case with the key
// "abc" departs from just that.
const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
const std::string upgradeHeaders = upgrade + version13 + key;

// Takes the request line and headers without the blank line that ends them, and adds it here. A
// head passed in must therefore end in CR LF itself, or its last header would stay unterminated.
HttpRequest request(const std::string& head)
{
    const auto decoded = decodeHttpRequest(head + "\r\n");
    // If the decoder gives anything but a whole request, std::get throws and the case fails here,
    // so a malformed head can't pass as a routing result.
    return std::get<HttpDecoded>(decoded).request;
}

struct RouteCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    std::string head;
    // Passed on as routeRequest's second argument: whether the viewer limit is reached.
    bool full;
    WebRoute route;
};

class WebRouteOf : public ::testing::TestWithParam<RouteCase> {};

TEST_P(WebRouteOf, ARequestGoesWhereItAsks)
{
    EXPECT_EQ(routeRequest(request(GetParam().head), GetParam().full), GetParam().route);
}

// Several cases fix which refusal wins when two could apply. The method comes before the limit
// (OPTIONS when full is methodNotAllowed) and before the body (POST with 9 bytes is
// methodNotAllowed, GET with 5 is badRequest). A Content-Length of 0 counts as no body, and a
// query leaves the path "/" as it is. Method names are case-sensitive, while the Upgrade value is
// not, and Connection is read as a list.
const RouteCase routes[] = {
    {"ThePage", "GET / HTTP/1.1\r\n" + host, false, WebRoute::page},
    {"ThePageWithOptions", "GET /?readout=1 HTTP/1.1\r\n" + host, false, WebRoute::page},
    {"ThePageWithALengthOfZero", "GET / HTTP/1.1\r\n" + host + "Content-Length: 0\r\n", false,
     WebRoute::page},
    {"ThePageWhenFull", "GET / HTTP/1.1\r\n" + host, true, WebRoute::full},
    {"TheSocket", socketGet + upgradeHeaders, false, WebRoute::socket},
    {"TheSocketAsFirefoxAsksForIt",
     socketGet + "Upgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\n" + version13 + key, false,
     WebRoute::socket},
    {"TheSocketWhenFull", socketGet + upgradeHeaders, true, WebRoute::full},
    {"TheSocketsPathWithoutAnUpgrade", socketGet, false, WebRoute::upgradeRequired},
    // Handshakes no browser sends, which Qt's server would drop without an answer.
    {"AnUpgradeWithoutItsKey", socketGet + upgrade + version13, false, WebRoute::badRequest},
    {"AnUpgradeWithAKeyOfAnotherLength", socketGet + upgrade + version13 + "Sec-WebSocket-Key: abc\r\n",
     false, WebRoute::badRequest},
    {"AnOlderWebSocketVersion", socketGet + upgrade + "Sec-WebSocket-Version: 8\r\n" + key, false,
     WebRoute::badRequest},
    {"AnUpgradeThatTheConnectionDoesNotName",
     socketGet + "Upgrade: websocket\r\nConnection: keep-alive\r\n" + version13 + key, false,
     WebRoute::badRequest},
    {"AnUpgradeOverHttp10", "GET /clock HTTP/1.0\r\n" + upgradeHeaders, false, WebRoute::badRequest},
    {"AnotherPath", "GET /index.html HTTP/1.1\r\n" + host, false, WebRoute::notFound},
    {"APathThatClimbs", "GET /../etc/passwd HTTP/1.1\r\n" + host, false, WebRoute::notFound},
    {"Post", "POST / HTTP/1.1\r\n" + host + "Content-Length: 0\r\n", false, WebRoute::methodNotAllowed},
    {"APostWithABody", "POST / HTTP/1.1\r\n" + host + "Content-Length: 9\r\n", false,
     WebRoute::methodNotAllowed},
    {"PutToTheSocket", "PUT /clock HTTP/1.1\r\n" + host, false, WebRoute::methodNotAllowed},
    {"Head", "HEAD / HTTP/1.1\r\n" + host, false, WebRoute::methodNotAllowed},
    {"OptionsWhenFull", "OPTIONS / HTTP/1.1\r\n" + host, true, WebRoute::methodNotAllowed},
    {"GetInLowerCase", "get / HTTP/1.1\r\n" + host, false, WebRoute::methodNotAllowed},
    {"AGetWithABody", "GET / HTTP/1.1\r\n" + host + "Content-Length: 5\r\n", false, WebRoute::badRequest},
    {"AGetWithAChunkedBody", "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n", false,
     WebRoute::badRequest},
    {"AnUpgradeWithABody", socketGet + upgradeHeaders + "Content-Length: 5\r\n", false, WebRoute::badRequest},
};

INSTANTIATE_TEST_SUITE_P(WebRoute, WebRouteOf, ::testing::ValuesIn(routes),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST(WebRoute, AnswersAreWholeResponsesThatCloseTheConnection)
{
    const std::string body = "<p>hello</p>";
    const std::string response = httpResponse(200, "OK", "text/html; charset=utf-8", body, "X-Extra: 1\r\n");
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    EXPECT_EQ(response.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    // The body is 12 bytes: 3 for the opening tag, 5 for the word, 4 for the closing tag. The line
    // breaks on both sides keep a longer number such as 120 from matching.
    EXPECT_NE(response.find("\r\nContent-Length: 12\r\n"), std::string::npos);
    EXPECT_NE(response.find("\r\nConnection: close\r\n"), std::string::npos);
    EXPECT_NE(response.find("\r\nCache-Control: no-store\r\n"), std::string::npos);
    EXPECT_NE(response.find("Content-Security-Policy: default-src 'none';"), std::string::npos);
    // Extra headers bring their own CR LF and come last, so the blank line and the body follow
    // them directly.
    EXPECT_NE(response.find("\r\nX-Extra: 1\r\n\r\n" + body), std::string::npos);
    // The first blank line ends the head; adding its 4 bytes and the body's 12 must give the full
    // size, so nothing trails the body.
    EXPECT_EQ(response.size(), response.find("\r\n\r\n") + 4 + body.size());

    const std::string refused = responseFor(WebRoute::methodNotAllowed);
    EXPECT_EQ(refused.rfind("HTTP/1.1 405 Method Not Allowed\r\n", 0), 0u);
    EXPECT_NE(refused.find("\r\nAllow: GET\r\n"), std::string::npos);
    EXPECT_EQ(responseFor(WebRoute::notFound).rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
    EXPECT_EQ(responseFor(WebRoute::badRequest).rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u);
    EXPECT_NE(responseFor(WebRoute::upgradeRequired).find("\r\nUpgrade: websocket\r\n"), std::string::npos);
}

TEST(WebRoute, TheViewerPastTheLimitIsToldSoAndWhenToComeBack)
{
    const std::string full = fullResponse(100);
    EXPECT_EQ(full.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u);
    EXPECT_NE(full.find("\r\nRetry-After: 30\r\n"), std::string::npos);
    EXPECT_NE(full.find("This clock already has 100 viewers"), std::string::npos);
    // The page reloads itself after the same 30 seconds that Retry-After names, so a waiting
    // browser tries again without its user.
    EXPECT_NE(full.find("http-equiv=\"refresh\" content=\"30\""), std::string::npos);
}
