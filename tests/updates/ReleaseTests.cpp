/*
 * Checks Release by itself, without a network: decoding the bytes of an answer, the size limit,
 * and the texts made from a release. The cases mirror those for MacRelease, which holds both types
 * to the same rules. Every JSON text goes through Release::decode and is compared with a complete
 * Decoded value, so a wrong kind of error fails just as a wrong release does.
 */
#include "updates/Release.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tarnwick {

// Lets a failed comparison show the fields of a release. GoogleTest looks it up in the namespace
// of Release, which is why it stands before the unnamed namespace.
void PrintTo(const Release& r, std::ostream* os)
{
    *os << "{" << r.version << ", " << (r.build ? *r.build : "none") << ", " << r.downloadUrl << "}";
}

namespace {

using Error = Release::DecodeError;

// Only the build varies; std::nullopt stands for an answer without one. The unnamed namespace
// keeps this helper apart from the one of the same name in the MacRelease tests.
Release release(std::optional<std::string> build)
{
    return Release{"2.1", std::move(build), "https://tarnwick.app/download"};
}

TEST(Release, DecodesTheReleaseObjectAndIgnoresOtherKeys)
{
    struct Case {
        std::string json;
        Release::Decoded expected;
    };
    // A missing build and a null build both mean no build, but a number or an array is an error.
    // The other two keys are required, and null fails for them. A missing brace, a second value
    // after the object or a comment gives notJSON, while well-formed JSON of another type gives
    // notAnObject.
    const Case cases[] = {
        {R"({"version":"2.1","build":"40","downloadUrl":"https://tarnwick.app/download"})", release("40")},
        {R"({"version":"2.1","downloadUrl":"https://tarnwick.app/download"})", release(std::nullopt)},
        {R"({"version":"2.1","build":null,"downloadUrl":"https://tarnwick.app/download"})",
         release(std::nullopt)},
        {R"( {"notes":{"en":["x"]},"downloadUrl":"https://tarnwick.app/download","size":12,"version":"2.1"} )",
         release(std::nullopt)},
        // The decoder does not judge the version or the build text: comparison does.
        {R"({"version":"","build":"","downloadUrl":"a:b"})", Release{"", "", "a:b"}},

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
    // A failed EXPECT lets the remaining cases run, and the printed JSON tells which one it was.
    for (const auto& c : cases)
        EXPECT_EQ(Release::decode(c.json), c.expected) << c.json;
}

TEST(Release, RefusesOversizedAnswersBeforeParsing)
{
    const std::string head = R"({"version":"2.1","downloadUrl":"https://tarnwick.app/download","pad":")";
    // Pads to the limit exactly: head, the x characters and the two closing characters add up to
    // maxEncodedSize, which must still be accepted.
    std::string fits = head + std::string(Release::maxEncodedSize - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ(fits.size(), Release::maxEncodedSize);
    EXPECT_EQ(Release::decode(fits), Release::Decoded(release(std::nullopt)));
    // Goes in before the closing quote and brace, so the text is one byte too long but still valid
    // JSON.
    fits.insert(fits.size() - 2, "x");
    EXPECT_EQ(Release::decode(fits), Release::Decoded(Error::tooLarge));

    // Deep nesting within the limit is an answer like any other, not a crash.
    const std::string deep = std::string(30000, '[') + std::string(30000, ']');
    // The 60000 brackets form an array on the outside, hence notAnObject; tooLarge here would mean
    // that the limit had dropped below that size.
    EXPECT_EQ(Release::decode(deep), Release::Decoded(Error::notAnObject));
}

TEST(Release, LabelAndDismissalText)
{
    EXPECT_EQ(release("40").label(), "2.1 (build 40)");
    EXPECT_EQ(release(std::nullopt).label(), "2.1");
    EXPECT_EQ(release("40").dismissalText(), "2.1/40");
    EXPECT_EQ(release(std::nullopt).dismissalText(), "2.1/");
    // An empty build and a missing one cannot be told apart in this text.
    EXPECT_EQ(release("").dismissalText(), "2.1/");
}

} // namespace
} // namespace tarnwick
