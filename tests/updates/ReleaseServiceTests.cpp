/*
 * Drives ReleaseService over real loopback connections and checks what it reports for each kind of
 * answer, for silence, for an untrusted certificate and for a caller that goes away. Most tests
 * set up a LocalReleaseServer, point a service at its base() through installed(), and let ask()
 * run the event loop until the callback has delivered a result. They then look at the result and
 * often at the request heads the server kept. Server and service share one event loop, so nothing
 * moves while a test is not waiting or spinning.
 */
#include "LocalReleaseServer.h"
#include "updates/ReleaseService.h"

#include "EventLoop.h"

#include <gtest/gtest.h>

#include <QObject>

#include <ostream>

namespace tarnwick {

// Tells the three outcomes apart in failure messages: a failure with its kind as a number, a
// release on offer, or a success with nothing to offer. The middle branch tests whether the
// optional holds a release, not whether the lookup worked.
void PrintTo(const ReleaseSource::Result& result, std::ostream* os)
{
    if (const auto* failure = std::get_if<ReleaseSource::Failure>(&result)) {
        *os << "failure " << static_cast<int>(failure->kind) << " (" << failure->detail.toStdString() << ")";
    } else if (const auto& release = std::get<std::optional<Release>>(result)) {
        *os << "release " << release->label() << " at " << release->downloadUrl;
    } else {
        *os << "none";
    }
}

namespace {

using test::LocalReleaseServer;
using Kind = ReleaseSource::Failure::Kind;

// The failure kind of a result, or nothing when it succeeded.
std::optional<Kind> failureKind(const ReleaseSource::Result& result)
{
    if (const auto* failure = std::get_if<ReleaseSource::Failure>(&result)) return failure->kind;
    return std::nullopt;
}

// The defaults are the baseline for the expectations below: version 2.0, build 37. The limit of
// 1500 ms is far below the ten seconds that ask() waits, so a timeout reported by the service
// arrives before ask() gives up.
ReleaseService::Settings installed(const QString& base, const char* version = "2.0", const char* build = "37")
{
    ReleaseService::Settings settings;
    settings.base = base;
    settings.installedVersion = QString::fromUtf8(version);
    settings.installedBuild = QString::fromUtf8(build);
    settings.limit = std::chrono::milliseconds(1500);
    return settings;
}

// One request through the service; the test fails if no answer comes within ten seconds.
ReleaseSource::Result ask(ReleaseService service)
{
    // The request is tied to this object, which lives until ask() returns and so outlasts the
    // wait.
    QObject context;
    std::optional<ReleaseSource::Result> result;
    int calls = 0;
    service.availableRelease(context, [&](const ReleaseSource::Result& r) {
        result = r;
        ++calls;
    });
    // The callback must not run inside availableRelease itself; a caller may still be setting up
    // its own state at that point.
    EXPECT_FALSE(result) << "answered before returning to the event loop";
    EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 10000));
    // A little more time on the event loop, so that a second callback for the same request would
    // show up in calls.
    test::spin(50);
    EXPECT_EQ(calls, 1);
    // The fallback only avoids reading an empty optional. It has the kind transport, so a test
    // expecting that kind would match it, but the wait above has already failed the test by then.
    return result.value_or(ReleaseSource::Failure{Kind::transport, QStringLiteral("no answer")});
}

QByteArray releaseJson(const QString& base, const char* version, const char* build = nullptr)
{
    // The values go in unescaped, so they must not contain quotes or backslashes. With "2.0" and
    // "38" the text begins {"version":"2.0","build":"38", and a null build leaves the key out
    // altogether.
    QByteArray body = QByteArray(R"({"version":")") + version + '"';
    if (build) body += QByteArray(R"(,"build":")") + build + '"';
    return body + R"(,"downloadUrl":")" + base.toUtf8() + "/download\"}";
}

// A zlib stream, as "Content-Encoding: deflate" carries it (qCompress adds a length first).
QByteArray deflated(const QByteArray& data)
{
    return qCompress(data, 9).mid(4);
}

TEST(ReleaseService, JudgesEachAnswerOfTheEndpoint)
{
    LocalReleaseServer server;
    const QString base = server.base();
    // The link the service accepts: the server's own address with exactly this path. The cases
    // with a trailing slash or another host must be refused.
    const QByteArray download = base.toUtf8() + "/download";
    const std::optional<Release> none;
    const auto release = [&](const char* version, std::optional<std::string> build) {
        return ReleaseSource::Result(std::optional<Release>(Release{version, build, download.toStdString()}));
    };
    struct Case {
        const char* what;
        QByteArray response;
        std::optional<Kind> failure; // nothing: the result must equal `expected`
        ReleaseSource::Result expected = std::optional<Release>();
    };
    // Judged against installed version 2.0, build 37. "2.0.0" equals "2.0", so the build decides,
    // and 37 is not newer than 37; 1.9 loses despite build 99, because the version is compared
    // first. A body that cannot be decoded gives decoding, while one that decodes but holds an
    // unacceptable link, build or version gives invalidResponse. The inflated case is small on the
    // wire, since 4000000 spaces compress to a few thousand bytes, so the size has to be limited
    // after inflating too.
    const Case cases[] = {
        {"newer version",
         LocalReleaseServer::json(releaseJson(base, "2.1")),
         {},
         release("2.1", std::nullopt)},
        {"newer build", LocalReleaseServer::json(releaseJson(base, "2.0", "38")), {}, release("2.0", "38")},
        {"same build", LocalReleaseServer::json(releaseJson(base, "2.0.0", "37")), {}, none},
        {"older version, newer build", LocalReleaseServer::json(releaseJson(base, "1.9", "99")), {}, none},
        {"same version, no build", LocalReleaseServer::json(releaseJson(base, "2.0")), {}, none},
        {"extra keys",
         LocalReleaseServer::json(R"({"notes":"x","version":"3.0","downloadUrl":")" + download + "\"}"),
         {},
         release("3.0", std::nullopt)},
        {"204 with a body", LocalReleaseServer::response(204, "{]"), {}, none},
        {"304", LocalReleaseServer::response(304, {}), Kind::invalidResponse},
        {"404", LocalReleaseServer::response(404, releaseJson(base, "2.1")), Kind::invalidResponse},
        {"500", LocalReleaseServer::response(500, releaseJson(base, "2.1")), Kind::invalidResponse},
        {"201", LocalReleaseServer::response(201, releaseJson(base, "2.1")), Kind::invalidResponse},
        {"redirect to the same server",
         LocalReleaseServer::response(302, {}, "Location: " + base.toUtf8() + "/api/releases/latest?x=1\r\n"),
         Kind::invalidResponse},
        {"download page with a trailing slash",
         LocalReleaseServer::json(R"({"version":"2.1","downloadUrl":")" + download + "/\"}"),
         Kind::invalidResponse},
        {"download page elsewhere",
         LocalReleaseServer::json(R"({"version":"2.1","downloadUrl":"https://elsewhere.test/download"})"),
         Kind::invalidResponse},
        {"build with letters", LocalReleaseServer::json(releaseJson(base, "2.1", "4a")),
         Kind::invalidResponse},
        {"four-part version", LocalReleaseServer::json(releaseJson(base, "2.1.0.1")), Kind::invalidResponse},
        {"malformed body", LocalReleaseServer::json(R"({"version":"2.1","downloadUrl":)"), Kind::decoding},
        {"version as a number",
         LocalReleaseServer::json(R"({"version":2.1,"downloadUrl":")" + download + "\"}"), Kind::decoding},
        {"empty 200", LocalReleaseServer::json({}), Kind::decoding},
        {"oversized body",
         LocalReleaseServer::json(R"({"version":"2.1","downloadUrl":")" + download + R"(","pad":")" +
                                  QByteArray(70000, 'x') + "\"}"),
         Kind::invalidResponse},
        {"oversized once inflated",
         LocalReleaseServer::response(200,
                                      deflated(R"({"version":"2.1","downloadUrl":")" + download +
                                               R"(","pad":")" + QByteArray(4'000'000, ' ') + "\"}"),
                                      "Content-Encoding: deflate\r\n"),
         Kind::invalidResponse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.setResponse(c.response);
        // A new service for each case, while the server stays the same and gathers the requests
        // counted at the end.
        const auto result = ask(ReleaseService(installed(base)));
        if (c.failure)
            EXPECT_EQ(failureKind(result), c.failure);
        else
            EXPECT_EQ(result, c.expected);
    }
    // The redirect was not followed: one request per case, all to the endpoint.
    EXPECT_EQ(server.requests().size(), std::size(cases));
    // Checks the whole request line, so a followed redirect would also be caught by its "?x=1".
    for (const QByteArray& request : server.requests())
        EXPECT_TRUE(request.startsWith("GET /api/releases/latest HTTP/1.1\r\n")) << request.toStdString();
}

TEST(ReleaseService, SendsAPlainRequestWithoutCookies)
{
    LocalReleaseServer server;
    // The first answer offers a cookie, so the second request is the one that would carry it back.
    server.setResponse(LocalReleaseServer::response(204, {}, "Set-Cookie: session=secret; Path=/\r\n"));
    const ReleaseService service(installed(server.base()));
    ASSERT_EQ(ask(service), ReleaseSource::Result(std::optional<Release>()));
    ASSERT_EQ(ask(service), ReleaseSource::Result(std::optional<Release>()));

    ASSERT_EQ(server.requests().size(), 2);
    for (const QByteArray& request : server.requests()) {
        // Header names are case-insensitive, so the head is lowered before searching. The leading
        // line break in each pattern ties the match to the start of a header line.
        const QString head = QString::fromLatin1(request).toLower();
        EXPECT_TRUE(head.contains(QStringLiteral("\r\naccept: application/json\r\n")))
            << request.toStdString();
        EXPECT_FALSE(head.contains(QStringLiteral("\r\ncookie:"))) << request.toStdString();
        EXPECT_FALSE(head.contains(QStringLiteral("\r\ncontent-length:"))) << request.toStdString();
        // Always fresh from the server, also through caches on the way.
        EXPECT_TRUE(head.contains(QStringLiteral("\r\ncache-control: no-cache\r\n")))
            << request.toStdString();
    }
}

TEST(ReleaseService, FailsWhenTheServerIsSlowOrAbsent)
{
    {
        LocalReleaseServer server;
        server.setBehaviour(LocalReleaseServer::Behaviour::stall);
        // The request is read but never answered, so only the service's own limit can end the
        // wait.
        EXPECT_EQ(failureKind(ask(ReleaseService(installed(server.base())))), Kind::timedOut);
        // A server that keeps sending a byte now and then never lets a silence timeout fire;
        // the limit covers the whole request.
        server.setBehaviour(LocalReleaseServer::Behaviour::trickle);
        // About 30 body bytes arrive within the 1500 ms, each one a sign of life, yet the request
        // must still end as timedOut.
        EXPECT_EQ(failureKind(ask(ReleaseService(installed(server.base())))), Kind::timedOut);
        // Runs the event loop until the server has seen both timed-out clients disconnect; giving
        // up must also close the connection.
        EXPECT_TRUE(test::waitUntil([&] { return server.openConnections() == 0; }))
            << "the abandoned connections stay open";
        // Closed without an HTTP answer. (Qt's HTTP layer sends a GET again when a connection
        // closes before any answer; what reaches us is the final error.)
        server.setResponse("hello there\r\n\r\n");
        EXPECT_EQ(failureKind(ask(ReleaseService(installed(server.base())))), Kind::transport);
    }
    // Listening briefly and closing again yields a port number on which nothing listens any more,
    // so the connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    EXPECT_EQ(failureKind(ask(ReleaseService(installed(base)))), Kind::transport);
}

TEST(ReleaseService, VerifiesTheServerCertificate)
{
    const auto generated = test::TestCertificate::generate();
    // Without a working openssl tool generate() returns null values, and the test stops here
    // instead of failing later for a misleading reason.
    ASSERT_FALSE(generated.certificate.isNull());
    ASSERT_FALSE(generated.key.isNull());
    LocalReleaseServer server(generated.certificate, generated.key);
    server.setResponse(LocalReleaseServer::json(releaseJson(server.base(), "2.1", "40")));

    // Not trusted: the check fails before anything is read.
    EXPECT_EQ(failureKind(ask(ReleaseService(installed(server.base())))), Kind::transport);
    // The server records a request only after decrypting its head, so an empty list shows that the
    // client broke off during the handshake.
    EXPECT_TRUE(server.requests().isEmpty());

    // Trusted by this service only.
    auto settings = installed(server.base());
    settings.extraCaCertificates = {generated.certificate};
    const auto result = ask(ReleaseService(settings));
    EXPECT_EQ(result, ReleaseSource::Result(std::optional<Release>(
                          Release{"2.1", "40", (server.base() + "/download").toStdString()})));
    // Still one in total, as the refused attempt before left nothing behind.
    EXPECT_EQ(server.requests().size(), 1);

    // Trust does not leak into a service set up without it.
    EXPECT_EQ(failureKind(ask(ReleaseService(installed(server.base())))), Kind::transport);
}

TEST(ReleaseService, AbandonsTheRequestWhenItsCallerGoes)
{
    LocalReleaseServer server;
    server.setBehaviour(LocalReleaseServer::Behaviour::stall);
    ReleaseService service(installed(server.base()));
    bool called = false;
    {
        QObject context;
        service.availableRelease(context, [&](const ReleaseSource::Result&) { called = true; });
        // Waits until the server has read the request, so that context is destroyed while an
        // answer is still pending and not before the request went out.
        ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    }
    EXPECT_TRUE(test::waitUntil([&] { return server.openConnections() == 0; }));
    // The limit is 1500 ms, so a timeout that was still armed would have reported by now.
    test::spin(1700); // past the service's limit
    EXPECT_FALSE(called);
}

} // namespace
} // namespace tarnwick
