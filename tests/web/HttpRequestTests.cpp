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

// Folds the three outcomes into one number so that the tables can state them: 0 and -1 cannot be
// mistaken for an HTTP status.
int status(const HttpDecodeResult& result)
{
    if (const auto* refusal = std::get_if<HttpRefusal>(&result)) return refusal->status;
    if (std::holds_alternative<HttpDecoded>(result)) return 0;
    return -1; // incomplete
}

} // namespace

TEST(HttpRequest, ABrowsersRequestDecodesWholeAndLeavesWhatFollows)
{
    // The start of a second request follows the first. The decoder must stop at the empty line and
    // report in consumed where the next one begins.
    const auto result = decodeHttpRequest(chromeGet + "GET /next");
    const auto* decoded = std::get_if<HttpDecoded>(&result);
    ASSERT_NE(decoded, nullptr);
    const HttpRequest& r = decoded->request;
    EXPECT_EQ(decoded->consumed, chromeGet.size());
    EXPECT_EQ(r.method, "GET");
    // The query of "/?readout=1" is cut off.
    EXPECT_EQ(r.path, "/");
    EXPECT_EQ(r.minorVersion, 1);
    ASSERT_EQ(r.headers.size(), 7u);
    // Names are stored in lower case whatever the client sent, and lookups here use lower case
    // too. Values keep their spelling.
    EXPECT_EQ(r.headers[0], (HttpHeader{"host", "192.168.1.20:8080"}));
    ASSERT_NE(r.header("accept-language"), nullptr);
    EXPECT_EQ(*r.header("accept-language"), "en-GB,en;q=0.9");
    EXPECT_EQ(r.header("cookie"), nullptr);
    EXPECT_FALSE(r.announcesBody);
}

TEST(HttpRequest, EveryPrefixOfARequestIsIncompleteUntilItsEmptyLine)
{
    // Bytes arrive in any pieces; no piece but the last may decide anything.
    for (std::size_t n = 0; n < chromeGet.size(); ++n)
        ASSERT_EQ(status(decodeHttpRequest(chromeGet.substr(0, n))), -1) << n;
    // The longest prefix above lacks only the last line feed; adding that one byte turns
    // incomplete into decoded.
    EXPECT_EQ(status(decodeHttpRequest(chromeGet)), 0);
}

namespace {

struct HeadCase {
    // Becomes part of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char* name;
    std::string bytes;
    int status; // 0 decoded, -1 incomplete
};

class HttpHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(HttpHead, DecodesOrIsRefusedWithItsStatus)
{
    EXPECT_EQ(status(decodeHttpRequest(GetParam().bytes)), GetParam().status);
}

// A version that is well formed but not 1.x gets 505, a malformed one 400. The Host header is
// required for 1.1 but not for 1.0. The 20-digit length is refused although it would fit in 64
// unsigned bits. The last two heads are unfinished and still refused, because what has arrived
// already decides them.
const HeadCase heads[] = {
    {"EmptyLinesBeforeTheRequestLine", "\r\n\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", 0},
    {"BareLineFeeds", "GET / HTTP/1.1\nHost: a\n\n", 0},
    {"Http10WithoutAHost", "GET / HTTP/1.0\r\n\r\n", 0},
    {"AValueWithSpacesAroundIt", "GET / HTTP/1.1\r\nHost:   a  \r\n\r\n", 0},
    {"AbsoluteForm", "GET http://clock.local:8080/clock?x HTTP/1.1\r\nHost: a\r\n\r\n", 0},
    {"AnUnknownMethodIsStillARequest", "BREW / HTTP/1.1\r\nHost: a\r\n\r\n", 0},
    {"HeadersNotYetEnded", "GET / HTTP/1.1\r\nHost: a\r\n", -1},
    {"NoVersion", "GET /\r\n\r\n", 400},
    {"TwoSpaces", "GET  / HTTP/1.1\r\nHost: a\r\n\r\n", 400},
    {"NotHttp", "GET / HTTX/1.1\r\nHost: a\r\n\r\n", 400},
    {"AVersionOfOneDigit", "GET / HTTP/1\r\nHost: a\r\n\r\n", 400},
    {"Http2InPlainText", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", 505},
    {"Http09", "GET / HTTP/0.9\r\n\r\n", 505},
    {"AMethodThatIsNoToken", "G@T / HTTP/1.1\r\nHost: a\r\n\r\n", 400},
    {"AControlCharacterInTheTarget", std::string("GET /\x01 HTTP/1.1\r\nHost: a\r\n\r\n"), 400},
    {"AnAsterisk", "GET * HTTP/1.1\r\nHost: a\r\n\r\n", 400},
    {"AFragment", "GET /#top HTTP/1.1\r\nHost: a\r\n\r\n", 400},
    {"AFoldedHeader", "GET / HTTP/1.1\r\nHost: a\r\nX-A: b\r\n c\r\n\r\n", 400},
    {"AHeaderWithoutAColon", "GET / HTTP/1.1\r\nHost: a\r\nX-A b\r\n\r\n", 400},
    {"ASpaceBeforeTheColon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", 400},
    {"AnEmptyName", "GET / HTTP/1.1\r\nHost: a\r\n: b\r\n\r\n", 400},
    {"ANulInAValue", std::string("GET / HTTP/1.1\r\nHost: a\r\nX-A: b") + '\0' + "c\r\n\r\n", 400},
    {"ACarriageReturnInsideALine", "GET / HTTP/1.1\r\nHost: a\rX-A: b\r\n\r\n", 400},
    {"NoHost", "GET / HTTP/1.1\r\nAccept: */*\r\n\r\n", 400},
    {"TwoHosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
    {"ALengthThatIsNoNumber", "GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 1x\r\n\r\n", 400},
    {"ANegativeLength", "GET / HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n\r\n", 400},
    {"ALengthTooLongToBeOne", "GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 12345678901234567890\r\n\r\n",
     400},
    {"TwoLengthsThatDiffer", "GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
     400},
    {"ALengthAndACoding",
     "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
    {"ALengthOfZeroAndACoding",
     "GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\nTransfer-Encoding: gzip\r\n\r\n", 400},
    {"ALengthRefusedBeforeTheHeadEnds", "GET / HTTP/1.1\r\nContent-Length: x\r\nHo", 400},
    {"ARequestLineRefusedBeforeTheHeadersArrive", "GET / HTTP/3.0\r\nHost", 505},
};

INSTANTIATE_TEST_SUITE_P(HttpRequest, HttpHead, ::testing::ValuesIn(heads),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing here reads a body; the head only says whether one follows, for the route to refuse.
struct BodyCase {
    const char* name;
    // Each header line brings its own line end; the test adds only the empty line that closes the
    // head.
    std::string headers;
    bool announced;
};

class HttpBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(HttpBody, IsAnnouncedByALengthAboveZeroOrAnyCoding)
{
    const auto result = decodeHttpRequest("POST / HTTP/1.1\r\nHost: a\r\n" + GetParam().headers + "\r\n");
    const auto* decoded = std::get_if<HttpDecoded>(&result);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->request.announcesBody, GetParam().announced);
}

// Lengths are compared by value: 000 is zero and announces nothing, and 12 with 012 is one length
// sent twice, while 1 and 2 are refused in the table of heads. A transfer coding announces a body
// whatever its name.
const BodyCase bodies[] = {
    {"NoBodyHeaders", "", false},
    {"ALengthOfZero", "Content-Length: 0\r\n", false},
    {"ALengthOfZeroWrittenLong", "Content-Length: 000\r\n", false},
    {"ALength", "Content-Length: 12\r\n", true},
    {"TheLargestLengthTaken", "Content-Length: 9999999999999999999\r\n", true},
    {"OneLengthSentTwice", "Content-Length: 12\r\ncontent-length: 012\r\n", true},
    {"AChunkedCoding", "Transfer-Encoding: chunked\r\n", true},
    {"AnyOtherCoding", "Transfer-Encoding: gzip\r\n", true},
};

INSTANTIATE_TEST_SUITE_P(HttpRequest, HttpBody, ::testing::ValuesIn(bodies),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST(HttpRequest, TheTargetsPathIsWhatIsRouted)
{
    // The query is the page's own (it reads its options from it); the server routes by the path.
    const auto path = [](const std::string& target) {
        // If the target is refused, std::get throws and the test fails. The path is returned as a
        // copy, since r ends with the lambda.
        const auto r = decodeHttpRequest("GET " + target + " HTTP/1.1\r\nHost: a\r\n\r\n");
        return std::get<HttpDecoded>(r).request.path;
    };
    EXPECT_EQ(path("/"), "/");
    EXPECT_EQ(path("/clock?a=1&b"), "/clock");
    EXPECT_EQ(path("/?"), "/");
    // A fragment sign after the question mark goes away with the query, whereas "/#top", with the
    // sign in the path, is refused with 400.
    EXPECT_EQ(path("/?a#b"), "/");
    // An absolute target without a path is routed as "/", with or without a query.
    EXPECT_EQ(path("http://h:1"), "/");
    EXPECT_EQ(path("http://h:1?x"), "/");
    EXPECT_EQ(path("https://h/clock"), "/clock");
    EXPECT_EQ(path("/%2e%2e/x"), "/%2e%2e/x"); // taken as it stands: only exact paths are served
}

TEST(HttpRequest, TheBoundsAreKeptAtTheirEdges)
{
    // At most 256 bytes of head and four headers, small enough to reach both edges with short
    // strings.
    const HttpLimits limits{256, 4};
    const std::string start = "GET / HTTP/1.1\r\nHost: a\r\n";
    // A head of exactly the limit decodes; one byte more of header does not.
    std::string fits = start + "X-Pad: ";
    // The 4 is room for the two line ends that close the head: 32 bytes so far, 220 of padding and
    // 4 more make 256.
    fits += std::string(limits.maxHeadBytes - fits.size() - 4, 'p') + "\r\n\r\n";
    ASSERT_EQ(fits.size(), limits.maxHeadBytes);
    EXPECT_EQ(status(decodeHttpRequest(fits, limits)), 0);
    // 288 bytes with no line end after the padding: the size alone refuses it, where a shorter
    // unfinished head would be incomplete.
    std::string over = start + "X-Pad: " + std::string(limits.maxHeadBytes, 'p');
    EXPECT_EQ(status(decodeHttpRequest(over, limits)), 431);
    // A request line that never ends.
    EXPECT_EQ(status(decodeHttpRequest("GET /" + std::string(300, 'a'), limits)), 414);
    // Headers: four pass, the fifth is refused as soon as it arrives, before the head ends.
    std::string four = start + "A: 1\r\nB: 2\r\nC: 3\r\n";
    // Host counts as well, so Host, A, B and C make the four.
    EXPECT_EQ(status(decodeHttpRequest(four + "\r\n", limits)), 0);
    EXPECT_EQ(status(decodeHttpRequest(four + "D: 4\r\nE", limits)), 431);
}

TEST(HttpRequest, TokensAreFoundInCommaSeparatedHeadersWithoutRegardToCase)
{
    // Header values mix upper and lower case while the tokens asked for below are in lower case,
    // so the match has to ignore case.
    const auto r = decodeHttpRequest("GET /clock HTTP/1.1\r\nHost: a\r\nConnection: keep-alive, Upgrade\r\n"
                                     "Upgrade: WebSocket\r\nX-List: upgrade-insecure\r\n\r\n");
    const HttpRequest& request = std::get<HttpDecoded>(r).request;
    EXPECT_TRUE(request.hasToken("connection", "upgrade"));
    EXPECT_TRUE(request.hasToken("upgrade", "websocket"));
    // A token must match as a whole: "upgrade-insecure" only begins with it. Without this an
    // unrelated token could pass for an upgrade request.
    EXPECT_FALSE(request.hasToken("x-list", "upgrade"));
    EXPECT_FALSE(request.hasToken("missing", "upgrade"));
}
