// The request decoder: what a browser sends decodes whole; every malformed or oversized head is
// refused with its status, as soon as the bytes that make it so have arrived.
#include "web/HttpRequest.h"

#include <gtest/gtest.h>

#include <string>

using namespace tarnwick::web;

namespace {

// What Chromium sends for the page, give or take a header.
const std::string chromeGet = "GET /?readout=1 HTTP/1.1\r\n"
                              "Host: 192.168.1.20:8080\r\n"
                              "Connection: keep-alive\r\n"
                              "Upgrade-Insecure-Requests: 1\r\n"
                              "User-Agent: Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0 Safari/537.36\r\n"
                              "Accept: text/html,application/xhtml+xml,*/*;q=0.8\r\n"
                              "Accept-Encoding: gzip, deflate\r\n"
                              "Accept-Language: en-GB,en;q=0.9\r\n"
                              "\r\n";

// Folds the three outcomes into one number for the tables: the refusal's own status, 0 for a
// decoded request and -1 for one that needs more bytes. Neither 0 nor -1 can be mistaken for an
// HTTP status.
int status(const HttpDecodeResult& result)
{
    if (const auto* refusal = std::get_if<HttpRefusal>(&result)) return refusal->status;
    if (std::holds_alternative<HttpDecoded>(result)) return 0;
    return -1; // incomplete
}

} // namespace

TEST(HttpRequest, ABrowsersRequestDecodesWholeAndLeavesWhatFollows)
{
    const auto result = decodeHttpRequest(chromeGet + "GET /next");
    const auto* decoded = std::get_if<HttpDecoded>(&result);
    ASSERT_NE(decoded, nullptr);
    const HttpRequest& r = decoded->request;
    // Only the bytes up to and including the empty line are counted. The "GET /next" behind it
    // belongs to the following request and must stay for the next call.
    EXPECT_EQ(decoded->consumed, chromeGet.size());
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/");
    EXPECT_EQ(r.query, "readout=1");
    EXPECT_EQ(r.minorVersion, 1);
    ASSERT_EQ(r.headers.size(), 7u);
    // Header names are stored in lower case and values as they were sent, so lookups use
    // lower-case names.
    EXPECT_EQ(r.headers[0], (HttpHeader{"host", "192.168.1.20:8080"}));
    ASSERT_NE(r.header("accept-language"), nullptr);
    EXPECT_EQ(*r.header("accept-language"), "en-GB,en;q=0.9");
    // A missing header gives a null pointer, which keeps it apart from a header with an empty
    // value.
    EXPECT_EQ(r.header("cookie"), nullptr);
    EXPECT_EQ(r.contentLength, 0u);
    EXPECT_FALSE(r.chunked);
}

TEST(HttpRequest, EveryPrefixOfARequestIsIncompleteUntilItsEmptyLine)
{
    // Bytes arrive in any pieces; no piece but the last may decide anything.
    for (std::size_t n = 0; n < chromeGet.size(); ++n)
        ASSERT_EQ(status(decodeHttpRequest(chromeGet.substr(0, n))), -1) << n;
    // The longest prefix tried above lacks only the final line feed, so this one byte turns the
    // result from incomplete to decoded.
    EXPECT_EQ(status(decodeHttpRequest(chromeGet)), 0);
}

TEST(HttpRequest, HeadsAreDecodedOrRefusedWithTheirStatus)
{
    struct Case {
        const char* what;
        std::string bytes;
        int status; // 0 decoded, -1 incomplete
    };
    // Malformed heads get 400, while a well-formed version the decoder does not speak gets 505:
    // HTTP/1 lacks its second digit, but HTTP/2.0 can be read and is refused for what it says.
    // Host is required exactly once in HTTP/1.1, and HTTP/1.0 may leave it out. In the NUL row the
    // character is appended separately, because a literal converted to std::string would end
    // there.
    const Case cases[] = {
        {"empty lines before the request line", "\r\n\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", 0},
        {"bare line feeds", "GET / HTTP/1.1\nHost: a\n\n", 0},
        {"HTTP/1.0 without a host", "GET / HTTP/1.0\r\n\r\n", 0},
        {"a value with spaces around it", "GET / HTTP/1.1\r\nHost:   a  \r\n\r\n", 0},
        {"absolute form", "GET http://clock.local:8080/clock?x HTTP/1.1\r\nHost: a\r\n\r\n", 0},
        {"an unknown method is still a request", "BREW / HTTP/1.1\r\nHost: a\r\n\r\n", 0},
        {"headers not yet ended", "GET / HTTP/1.1\r\nHost: a\r\n", -1},
        {"no version", "GET /\r\n\r\n", 400},
        {"two spaces", "GET  / HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"not HTTP", "GET / HTTX/1.1\r\nHost: a\r\n\r\n", 400},
        {"a version of one digit", "GET / HTTP/1\r\nHost: a\r\n\r\n", 400},
        {"HTTP/2 in plain text", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", 505},
        {"HTTP/0.9", "GET / HTTP/0.9\r\n\r\n", 505},
        {"a method that is no token", "G@T / HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"a control character in the target", std::string("GET /\x01 HTTP/1.1\r\nHost: a\r\n\r\n"), 400},
        {"an asterisk", "GET * HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"a fragment", "GET /#top HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"a folded header", "GET / HTTP/1.1\r\nHost: a\r\nX-A: b\r\n c\r\n\r\n", 400},
        {"a header without a colon", "GET / HTTP/1.1\r\nHost: a\r\nX-A b\r\n\r\n", 400},
        {"a space before the colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", 400},
        {"an empty name", "GET / HTTP/1.1\r\nHost: a\r\n: b\r\n\r\n", 400},
        {"a NUL in a value", std::string("GET / HTTP/1.1\r\nHost: a\r\nX-A: b") + '\0' + "c\r\n\r\n", 400},
        {"a carriage return inside a line", "GET / HTTP/1.1\r\nHost: a\rX-A: b\r\n\r\n", 400},
        {"no host", "GET / HTTP/1.1\r\nAccept: */*\r\n\r\n", 400},
        {"two hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        {"a length that is no number", "GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 1x\r\n\r\n", 400},
        {"a negative length", "GET / HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n\r\n", 400},
        {"two lengths that differ",
         "GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
        {"a length and a coding",
         "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"a request line refused before the headers arrive", "GET / HTTP/3.0\r\nHost", 505},
    };
    for (const Case& c : cases)
        EXPECT_EQ(status(decodeHttpRequest(c.bytes)), c.status) << c.what;
}

TEST(HttpRequest, TheTargetSplitsIntoPathAndQuery)
{
    // Joins both parts with a bar so that one comparison covers them. If the target is refused,
    // std::get throws and the test fails.
    const auto path = [](const std::string& target) {
        const auto r = decodeHttpRequest("GET " + target + " HTTP/1.1\r\nHost: a\r\n\r\n");
        const auto& request = std::get<HttpDecoded>(r).request;
        return request.path + "|" + request.query;
    };
    EXPECT_EQ(path("/"), "/|");
    EXPECT_EQ(path("/clock?a=1&b"), "/clock|a=1&b");
    // A question mark with nothing behind it gives the same empty query as no question mark at
    // all.
    EXPECT_EQ(path("/?"), "/|");
    // In the absolute form the scheme and host are dropped, and a missing path becomes "/".
    EXPECT_EQ(path("http://h:1"), "/|");
    EXPECT_EQ(path("https://h/clock"), "/clock|");
    EXPECT_EQ(path("/%2e%2e/x"), "/%2e%2e/x|"); // taken as it stands: only exact paths are served
}

TEST(HttpRequest, TheBoundsAreKeptAtTheirEdges)
{
    // Small limits keep the examples short: 256 bytes for the head and four headers.
    const HttpLimits limits{256, 4};
    const std::string start = "GET / HTTP/1.1\r\nHost: a\r\n";
    // A head of exactly the limit decodes; one byte more of header does not.
    std::string fits = start + "X-Pad: ";
    // The 4 leaves room for the two line ends that close the head. The text so far is 32 bytes
    // long, so 256 - 32 - 4 = 220 letters fill it up to exactly 256.
    fits += std::string(limits.maxHeadBytes - fits.size() - 4, 'p') + "\r\n\r\n";
    ASSERT_EQ(fits.size(), limits.maxHeadBytes);
    EXPECT_EQ(status(decodeHttpRequest(fits, limits)), 0);
    // This comes to 32 + 256 = 288 bytes without a line end. It must be refused at once, since
    // waiting for the empty line would let a head grow without bound.
    std::string over = start + "X-Pad: " + std::string(limits.maxHeadBytes, 'p');
    EXPECT_EQ(status(decodeHttpRequest(over, limits)), 431);
    // A request line that never ends.
    EXPECT_EQ(status(decodeHttpRequest("GET /" + std::string(300, 'a'), limits)), 414);
    // Headers: four pass, the fifth is refused as soon as it arrives, before the head ends.
    std::string four = start + "A: 1\r\nB: 2\r\nC: 3\r\n";
    // Host counts too, so A, B and C bring the total to four.
    EXPECT_EQ(status(decodeHttpRequest(four + "\r\n", limits)), 0);
    EXPECT_EQ(status(decodeHttpRequest(four + "D: 4\r\nE", limits)), 431);
}

TEST(HttpRequest, LengthsAndCodingsAreRecordedForTheRouteToRefuse)
{
    // Two Content-Length headers are accepted when they agree. The second is spelled differently,
    // which also shows that names are matched without regard to case.
    const auto r =
        decodeHttpRequest("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 12\r\nContent-length: 12\r\n\r\n");
    EXPECT_EQ(std::get<HttpDecoded>(r).request.contentLength, 12u);
    // A transfer coding on its own decodes and is only recorded. The decoder refuses it when a
    // length comes with it, as in the table of heads above.
    const auto c = decodeHttpRequest("POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n");
    EXPECT_TRUE(std::get<HttpDecoded>(c).request.chunked);
}

TEST(HttpRequest, TokensAreFoundInCommaSeparatedHeadersWithoutRegardToCase)
{
    const auto r = decodeHttpRequest("GET /clock HTTP/1.1\r\nHost: a\r\nConnection: keep-alive, Upgrade\r\n"
                                     "Upgrade: WebSocket\r\nX-List: upgrade-insecure\r\n\r\n");
    const HttpRequest& request = std::get<HttpDecoded>(r).request;
    // The token is the second in its list and written "Upgrade", so both the splitting at commas
    // and the comparison without case are needed to find it.
    EXPECT_TRUE(request.hasToken("connection", "upgrade"));
    EXPECT_TRUE(request.hasToken("upgrade", "websocket"));
    // Tokens match whole: "upgrade-insecure" begins with "upgrade" but is a different token. A
    // search for the bare text would wrongly find it.
    EXPECT_FALSE(request.hasToken("x-list", "upgrade"));
    EXPECT_FALSE(request.hasToken("missing", "upgrade"));
}
