// What the program makes of its command line.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// Checks how CommandLine::parse reads argument lists, using a table with one row per list and a
// loop that compares the result with the row. The expected action decides how much is compared: a
// run checks all the fields, help and version leave out the output fields, and an error needs only
// a message. Two smaller tests cover the toolkit's options and the version text.
struct Case {
    QStringList arguments; // after the program name
    CommandLine::Action action;
    bool headless;
    // Not compared in rows that expect an error, so the a.json in the row with two files documents
    // the input but is not checked.
    const char* file;
    bool output = false;
    const char* screen = "";
};

TEST(CommandLine, ReadsOptionsAndOneSettingsFile)
{
    using A = CommandLine::Action;
    // The rows also fix precedence: an unknown option turns even --help into an error, and help
    // wins over version. After "--" everything is a file name, so "--headless" there leaves the
    // headless flag false.
    const Case cases[] = {
        {{}, A::run, false, ""},
        {{"--headless"}, A::run, true, ""},
        {{"show.json"}, A::run, false, "show.json"},
        {{"--headless", "show.json"}, A::run, true, "show.json"},
        {{"show.json", "--headless"}, A::run, true, "show.json"},
        {{"--", "-odd name.json"}, A::run, false, "-odd name.json"},
        {{"--", "--headless"}, A::run, false, "--headless"},
        {{"-"}, A::run, false, "-"},
        {{"--help"}, A::help, false, ""},
        {{"-h", "--version"}, A::help, false, ""},
        {{"--version", "--headless"}, A::version, true, ""},
        {{"-v"}, A::version, false, ""},
        {{"--bogus"}, A::error, false, ""},
        {{"--help", "--bogus"}, A::error, false, ""},
        {{"a.json", "b.json"}, A::error, false, "a.json"},
        {{""}, A::error, false, ""},
        {{"--output"}, A::run, false, "", true, ""},
        {{"--output=HDMI-1"}, A::run, false, "", true, "HDMI-1"},
        {{"--output=2", "show.json"}, A::run, false, "show.json", true, "2"},
        {{"--output=a=b"}, A::run, false, "", true, "a=b"},
        {{"--", "--output"}, A::run, false, "--output"},
        {{"--output="}, A::error, false, ""},
        {{"--output", "HDMI-1"}, A::run, false, "HDMI-1", true, ""}, // SCREEN only after "="
        {{"--outputs"}, A::error, false, ""},
        // A window for the output, but no window at all: refused whichever comes first.
        {{"--headless", "--output"}, A::error, false, ""},
        {{"--output=1", "--headless"}, A::error, false, ""},
        {{"--help", "--headless", "--output"}, A::help, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // The list passed to parse starts with the program name, as argv does; the rows leave it
        // out.
        const CommandLine line = CommandLine::parse(QStringList{QStringLiteral("tarnwick")} + c.arguments);
        EXPECT_EQ(line.action, c.action);
        if (c.action == A::run) {
            EXPECT_EQ(line.headless, c.headless);
            EXPECT_EQ(line.settingsFile, QString::fromUtf8(c.file));
            EXPECT_EQ(line.output, c.output);
            EXPECT_EQ(line.outputScreen, QString::fromUtf8(c.screen));
        } else if (c.action != A::error) {
            // The output flag is left out here, because the row with --help, --headless and
            // --output expects help without saying what becomes of the output.
            EXPECT_EQ(line.headless, c.headless);
            EXPECT_EQ(line.settingsFile, QString::fromUtf8(c.file));
        } else {
            EXPECT_FALSE(line.error.isEmpty());
        }
    }
}

TEST(CommandLine, KnowsTheToolkitsOwnOptions)
{
    for (const char* option : {"-platform", "--platform", "-style", "-style=fusion", "-display", "-reverse"})
        EXPECT_TRUE(CommandLine::isToolkitOption(QString::fromUtf8(option))) << option;
    // Near misses: "-styles" only begins like "-style", and "style" has no dash, so neither a
    // matching prefix nor a bare name is enough.
    for (const char* option : {"-x", "--headless", "-styles", "style", "-"})
        EXPECT_FALSE(CommandLine::isToolkitOption(QString::fromUtf8(option))) << option;
    EXPECT_EQ(CommandLine::parse({"tarnwick", "-x"}).unknownOption, QStringLiteral("-x"));
}

TEST(CommandLine, VersionNamesVersionAndBuild)
{
    EXPECT_TRUE(CommandLine::versionText().startsWith(QStringLiteral("Tarnwick ")));
    EXPECT_TRUE(CommandLine::versionText().contains(QStringLiteral("(build ")));
}

} // namespace
} // namespace tarnwick
