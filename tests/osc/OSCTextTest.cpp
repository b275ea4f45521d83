#include "OSCTestPrint.h"
#include "osc/OSCMessage.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tarnwick {
namespace {

using namespace std::string_literals;

TEST(OSCText, ParsesLines)
{
    const struct {
        std::string line;
        OSCMessage expected;
    } cases[] = {
        {R"(/clock/catchup 20 "09:15:00")", {"/clock/catchup", {20, "09:15:00"s}}},
        {" \t/clock/start \r\n", {"/clock/start", {}}},
        {"/a 1  2\t3", {"/a", {1, 2, 3}}},
        // integers: sign, digits, 32-bit range; anything else numeric is a float
        {"/n +7 -2147483648 2147483647 007 -0", {"/n", {7, INT32_MIN, INT32_MAX, 7, 0}}},
        {"/n 2147483648 -2147483649 2.5 1e3 .5 0x1p3 1e-50 0.01",
         {"/n", {2147483648.0f, -2147483649.0f, 2.5f, 1000.0f, 0.5f, 8.0f, 0.0f, 0.01f}}},
        // not numbers, or not finite: kept as written
        {"/w reverse inf nan 1e39 - + 1,5 0x 12abc",
         {"/w", {"reverse"s, "inf"s, "nan"s, "1e39"s, "-"s, "+"s, "1,5"s, "0x"s, "12abc"s}}},
        {R"(/q "" "two  words" "12" "a")", {"/q", {""s, "two  words"s, "12"s, "a"s}}},
        {R"(/q x"y "é")", {"/q", {"x\"y"s, "\xC3\xA9"s}}},
        // Unicode white space separates and is trimmed like ASCII white space
        {"/u\xC2\xA0"
         "1\xE3\x80\x80two\xE2\x80\x83",
         {"/u", {1, "two"s}}},
        {"/u \"a\"\xE2\x80\xA8"
         "b",
         {"/u", {"a"s, "b"s}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto message = OSCMessage::fromText(c.line);
        ASSERT_TRUE(message);
        EXPECT_EQ(*message, c.expected);
    }
}

TEST(OSCText, RefusesInvalidLines)
{
    const std::string cases[] = {
        "",
        " \t\n",
        "clock/start",
        "/",
        " / 1",
        "/caf\xC3\xA9",
        R"(/a "abc)",
        R"(/a ")",
        R"(/a "abc"d)",
        R"(/a "abc""d")",
        "/a\0b"s,
        "/a 1\0"s,
        "/a \"x\0y\""s,
        "/a \xFF",     // not UTF-8
        "/a \xC0\xA0", // overlong encoding of a space
    };
    for (const auto& line : cases) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(OSCMessage::fromText(line));
    }
}

// The number syntax is the POSIX one even when the process runs in a locale whose decimal
// separator is a comma. Such a locale is compiled into a temporary folder (numbers only, so it
// takes milliseconds), as test machines often carry only the C locale.
TEST(OSCText, NumbersIgnoreTheProcessLocale)
{
    const auto dir = std::filesystem::temp_directory_path() / ("tarnwick-locale-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "comma.src") << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                        "grouping 3;3\nEND LC_NUMERIC\n";
    // localedef notes the categories left out and exits non-zero; the numbers are all we need.
    const std::string build = "localedef -c -f ANSI_X3.4-1968 -i '" + (dir / "comma.src").string() + "' '" +
                              (dir / "comma").string() + "' >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(build.c_str());
    setenv("LOCPATH", dir.c_str(), 1);
    const bool set = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    unsetenv("LOCPATH");
    if (!set) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "could not build a locale with a decimal comma";
    }
    ASSERT_EQ(std::strtod("2,5", nullptr), 2.5); // the locale is really in force

    const auto message = OSCMessage::fromText("/n 2.5 2,5");
    std::setlocale(LC_NUMERIC, "C");
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, (OSCMessage{"/n", {2.5f, "2,5"s}}));
}

} // namespace
} // namespace tarnwick
