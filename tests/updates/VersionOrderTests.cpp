/*
 * Checks how version texts and build numbers are read, and how the two together decide whether a
 * release is newer than the installed one. components() and buildNumber() give no value for text
 * they can't read, and isNewer() passes that on as an empty answer, which is different from false.
 * The tests are mostly tables whose rows stand alone, so a new rule can be covered by adding a
 * row.
 */
#include "updates/VersionOrder.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

TEST(VersionOrder, ComponentsAcceptTwoOrThreeDecimalPieces)
{
    struct Case {
        std::string text;
        std::optional<VersionComponents> expected;
    };
    // A missing third piece counts as 0, so 1.4 and 1.4.0 are the same version. Leading zeros are
    // ignored: 007.08 reads as 7.8.0. Each piece may go up to 2147483647, and one more gives no
    // value instead of wrapping round. The last row passes its length because a plain literal
    // would end at the NUL and read as a valid 1.2.
    const Case cases[] = {
        {"1.4", VersionComponents{1, 4, 0}},
        {"1.4.0", VersionComponents{1, 4, 0}},
        {"0.0.7", VersionComponents{0, 0, 7}},
        {"007.08", VersionComponents{7, 8, 0}},
        {"2147483647.0.2147483647", VersionComponents{2147483647, 0, 2147483647}},
        {"2147483648.0", std::nullopt},
        {"99999999999999999999.1", std::nullopt},
        {"1", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.", std::nullopt},
        {".1.2", std::nullopt},
        {"1.2.3.", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"1.a", std::nullopt},
        {"1.-2", std::nullopt},
        {"+1.2", std::nullopt},
        {" 1.2", std::nullopt},
        {"1.2 ", std::nullopt},
        {"1.\u0663", std::nullopt}, // a non-ASCII digit
        {std::string("1.2\0", 4), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(components(c.text), c.expected) << '"' << c.text << '"';
}

TEST(VersionOrder, BuildNumbersAreDecimalAndFitSixtyFourBits)
{
    EXPECT_TRUE(digitsOnly("0123456789"));
    // Empty text has no wrong character in it, yet it must not pass as a number.
    EXPECT_FALSE(digitsOnly(""));
    EXPECT_FALSE(digitsOnly("12a"));

    EXPECT_EQ(buildNumber("38"), 38);
    EXPECT_EQ(buildNumber("0007"), 7);
    // The largest signed 64-bit value is still accepted. The next number up has no value, so an
    // overflow can't turn into a small or negative build.
    EXPECT_EQ(buildNumber("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(buildNumber("9223372036854775808"), std::nullopt);
    EXPECT_EQ(buildNumber(""), std::nullopt);
    EXPECT_EQ(buildNumber("-1"), std::nullopt);
    EXPECT_EQ(buildNumber("3 8"), std::nullopt);
    EXPECT_EQ(buildNumber("38b"), std::nullopt);
}

TEST(VersionOrder, IsNewerComparesVersionsThenBuilds)
{
    // An empty optional stands for "can't be compared". It is not equal to an optional holding
    // false, so the table tells the two answers apart.
    const std::optional<bool> invalid;
    struct Case {
        const char* installedVersion;
        const char* installedBuild;
        const char* version;
        std::optional<std::string> build;
        std::optional<bool> expected;
    };
    // The two builds are treated differently. An unreadable installed build, such as 3x, only
    // means that a build can't make the release newer, so the answer is false. An unreadable
    // release build makes the whole answer invalid. For 2.0 (37) against 2.0.0
    // (9223372036854775807), the versions are equal once the missing piece is 0, so the builds
    // decide and the answer is true.
    const Case cases[] = {
        // Versions decide first, component by component as numbers.
        {"1.4", "1", "1.4.0", std::nullopt, false},
        {"1.4", "1", "1.4.1", std::nullopt, true},
        {"1.10.0", "1", "1.9.9", std::nullopt, false},
        {"1.9.9", "1", "1.10", std::nullopt, true},
        {"2.0", "1", "10.0", std::nullopt, true},
        {"2.0.1", "1", "2.0", std::nullopt, false},
        // A build decides only between equal versions; the installed build must be a number.
        {"2.0", "37", "2.0", "38", true},
        {"2.0", "37", "2.0", "37", false},
        {"2.0", "37", "2.0", "36", false},
        {"2.0", "", "2.0", "38", false},
        {"2.0", "3x", "2.0", "38", false},
        {"2.0", "37", "2.0", std::nullopt, false},
        {"2.0", "37", "2.0.0", "9223372036854775807", true},
        // A newer version wins over an older build, and an older version loses to a newer one.
        {"2.0", "99", "2.1", "1", true},
        {"2.1", "1", "2.0", "99", false},
        // Anything unreadable makes the answer invalid, the release build even when versions differ.
        {"2.0", "37", "2.0", "3a", invalid},
        {"1.4", "1", "1.5", "4b", invalid},
        {"1.4", "1", "1.5", "", invalid},
        {"1.4", "1", "1.5", "9223372036854775808", invalid},
        {"1.4", "1", "1.5.0.1", std::nullopt, invalid},
        {"1.4", "1", "2", std::nullopt, invalid},
        {"1.4", "1", "1.b", std::nullopt, invalid},
        {"1.4", "1", "-1.5", std::nullopt, invalid},
        {"", "1", "1.5", std::nullopt, invalid},
        {"dev", "1", "1.5", std::nullopt, invalid},
    };
    for (const auto& c : cases) {
        // The download address plays no part in the expected answers, so one value serves for all
        // the rows.
        const Release release{c.version, c.build, "https://example.test/download"};
        EXPECT_EQ(isNewer(release, c.installedVersion, c.installedBuild), c.expected)
            << c.installedVersion << " (" << c.installedBuild << ") vs " << c.version << " ("
            << c.build.value_or("none") << ")";
    }
}

} // namespace
} // namespace tarnwick
