/*
 * Pins down how MacRelease turns the bytes of an answer into a release or a specific DecodeError,
 * and how it writes a release as text. The decoding table pairs each JSON text with the outcome it
 * must give, a second test probes the size limit and deep nesting, and the last checks the label
 * and dismissal strings. They share one sample release that varies only in its build.
 */
#include "updates/MacRelease.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tarnwick {

// GoogleTest finds this through the argument's namespace, so it has to stay in tarnwick and
// outside the unnamed namespace. An absent build prints as none, an empty one as nothing.
void PrintTo(const MacRelease& r, std::ostream* os)
{
    *os << "{" << r.version << ", " << (r.build ? *r.build : "none") << ", " << r.downloadUrl << "}";
}

namespace {

using Error = MacRelease::DecodeError;

MacRelease release(std::optional<std::string> build)
{
    // The version and link repeat those in the JSON texts below, so a change here must be made
    // there too.
    return MacRelease{"2.1", std::move(build), "https://tarnwick.app/download"};
}

TEST(MacRelease, DecodesTheReleaseObjectAndIgnoresOtherKeys)
{
    struct Case {
        std::string json;
        MacRelease::Decoded expected;
    };
    const Case cases[] = {
        {R"({"version":"2.1","build":"40","downloadUrl":"https://tarnwick.app/download"})", release("40")},
        {R"({"version":"2.1","downloadUrl":"https://tarnwick.app/download"})", release(std::nullopt)},
        {R"({"version":"2.1","build":null,"downloadUrl":"https://tarnwick.app/download"})",
         release(std::nullopt)},
        {R"( {"notes":{"en":["x"]},"downloadUrl":"https://tarnwick.app/download","size":12,"version":"2.1"} )",
         release(std::nullopt)},
        // The decoder does not judge the version or the build text: comparison does.
        {R"({"version":"","build":"","downloadUrl":"a:b"})", MacRelease{"", "", "a:b"}},

        {R"({"build":"40","downloadUrl":"https://tarnwick.app/download"})", Error::badVersion},
        {R"({"version":2.1,"downloadUrl":"https://tarnwick.app/download"})", Error::badVersion},
        {R"({"version":null,"downloadUrl":"https://tarnwick.app/download"})", Error::badVersion},
        {R"({"version":"2.1","build":40,"downloadUrl":"https://tarnwick.app/download"})", Error::badBuild},
        {R"({"version":"2.1","build":["40"],"downloadUrl":"https://tarnwick.app/download"})",
         Error::badBuild},
        {R"({"version":"2.1"})", Error::badDownloadUrl},
        {R"({"version":"2.1","downloadUrl":null})", Error::badDownloadUrl},
        {R"({"version":"2.1","downloadUrl":"/download"})", Error::badDownloadUrl},
        {R"({"version":"2.1","downloadUrl":"tarnwick.app/download"})", Error::badDownloadUrl},
        {R"({"version":"2.1","downloadUrl":"https://tarnwick.app/down load"})", Error::badDownloadUrl},
        {R"({"version":"2.1","downloadUrl":"https:"})", Error::badDownloadUrl},
        {R"({"version":"2.1","downloadUrl":"1https://x"})", Error::badDownloadUrl},

        {R"([{"version":"2.1","downloadUrl":"https://tarnwick.app/download"}])", Error::notAnObject},
        {R"("2.1")", Error::notAnObject},
        {"", Error::notJSON},
        {R"({"version":"2.1","downloadUrl":"https://tarnwick.app/download")", Error::notJSON},
        {R"({"version":"2.1","downloadUrl":"https://tarnwick.app/download"} {})", Error::notJSON},
        {R"({"version":"2.1", /* note */ "downloadUrl":"https://tarnwick.app/download"})", Error::notJSON},
        {"{\"version\":\"2.\xff\",\"downloadUrl\":\"https://tarnwick.app/download\"}", Error::notJSON},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MacRelease::decode(c.json), c.expected) << c.json;
}

TEST(MacRelease, RefusesOversizedAnswersBeforeParsing)
{
    const std::string head = R"({"version":"2.1","downloadUrl":"https://tarnwick.app/download","pad":")";
    // The 2 leaves room for the closing quote and brace, so the text comes to exactly
    // maxEncodedSize bytes.
    std::string fits = head + std::string(MacRelease::maxEncodedSize - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ(fits.size(), MacRelease::maxEncodedSize);
    EXPECT_EQ(MacRelease::decode(fits), MacRelease::Decoded(release(std::nullopt)));
    // One more x inside the pad string keeps the JSON valid, so only the size can cause the
    // refusal.
    fits.insert(fits.size() - 2, "x");
    EXPECT_EQ(MacRelease::decode(fits), MacRelease::Decoded(Error::tooLarge));

    // Deep nesting within the limit is an answer like any other, not a crash.
    const std::string deep = std::string(30000, '[') + std::string(30000, ']');
    EXPECT_EQ(MacRelease::decode(deep), MacRelease::Decoded(Error::notAnObject));
}

TEST(MacRelease, LabelAndDismissalText)
{
    EXPECT_EQ(release("40").label(), "2.1 (build 40)");
    EXPECT_EQ(release(std::nullopt).label(), "2.1");
    EXPECT_EQ(release("40").dismissalText(), "2.1/40");
    // The slash stays when there is no build, and an empty build gives the same text as none.
    EXPECT_EQ(release(std::nullopt).dismissalText(), "2.1/");
    EXPECT_EQ(release("").dismissalText(), "2.1/");
}

} // namespace
} // namespace tarnwick
