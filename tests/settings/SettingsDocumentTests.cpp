/*
 * Checks how the JSON text of a settings file becomes a SettingsDocument or one of two errors, and
 * how a document is written back as text. The field tests start from the smallest valid object,
 * change one thing, dump it to text and decode that, so a refusal can be traced to the change.
 * Decoding returns a variant, which errorOf reduces to an optional error, empty when the file was
 * accepted. The later tests cover the writer, the round trip and the limits on nesting and size.
 * No test changes shared state, so they can run in any order.
 */
#include "TestIds.h"
#include "settings/SettingsDocument.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using namespace tarnwick;
using json = nlohmann::json;
using Error = SettingsDocument::SettingsError;

namespace {

// The smallest valid file: every required field.
json minimal()
{
    // A required field left out here would make the tests built on this object fail. Its version
    // is 1, the one decode supports.
    return json{{"version", 1},           {"color", {0.95, 0.88, 0.71}},
                {"hands", "Classic"},     {"ticks", "All"},
                {"numerals", "Arabic"},   {"isLive", true},
                {"startingTime", 3600},   {"speed", 1},
                {"direction", "Forward"}, {"stopEnabled", false},
                {"stopTime", 0}};
}

std::variant<SettingsDocument, Error> decode(const std::string& text)
{
    return SettingsDocument::decode(text);
}
// Goes through text so that the real parser is tested, number forms included. dump throws on
// invalid UTF-8, so a text with a bad byte has to be given to the string overload instead.
std::variant<SettingsDocument, Error> decode(const json& j)
{
    return decode(j.dump());
}

std::optional<Error> errorOf(const std::variant<SettingsDocument, Error>& result)
{
    // get_if gives null when the variant holds a document, so an empty result means the text was
    // accepted.
    if (const auto* e = std::get_if<Error>(&result)) return *e;
    return std::nullopt;
}

// The seconds are taken as json, not as an int, so that a case can pass the wrong kind, such as
// the text "10".
json timed(const std::string& id, json seconds, const std::string& command)
{
    return json{{"id", id}, {"seconds", seconds}, {"command", command}};
}

// Kept in upper case because the writer test looks for this exact text in its output, where ids
// are upper case.
const char* idA = "7D4A2C1E-0B3F-4C5D-8E9F-A0B1C2D3E4F5";
const char* idB = "8E5B3D2F-1C40-4D6E-9FA0-B1C2D3E4F506";

} // namespace

TEST(SettingsDocument, VersionProbeComesFirst)
{
    struct Case {
        const char* name;
        std::string text;
        Error expected;
    };
    // The version is judged before the other fields: version 2 with a colour of "red" is
    // unsupported, not invalid. A version that is not an integer, such as "1" or 1.5, makes the
    // file invalid, and so does version 1 without the required fields.
    const Case cases[] = {
        {"version 2 with nothing else", R"({"version": 2})", Error::unsupportedVersion},
        {"version 2 with garbage fields", R"({"version": 2, "color": "red", "hands": 7})",
         Error::unsupportedVersion},
        {"version as a string", R"({"version": "1"})", Error::invalidFile},
        {"version as a fraction", R"({"version": 1.5})", Error::invalidFile},
        {"no version", R"({"color": [1, 1, 1]})", Error::invalidFile},
        {"not JSON", "version: 1", Error::invalidFile},
        {"an array", "[1]", Error::invalidFile},
        {"empty", "", Error::invalidFile},
        {"version 1 but nothing else", R"({"version": 1})", Error::invalidFile},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(decode(c.text)), c.expected) << c.name;
}

TEST(SettingsDocument, MinimalFileDecodesWithAbsentOptionals)
{
    const auto result = decode(minimal());
    // Has to stop the test here, since std::get throws when the variant holds an error.
    ASSERT_FALSE(errorOf(result));
    const auto& d = std::get<SettingsDocument>(result);
    EXPECT_EQ(d.startingTime, 3600);
    EXPECT_TRUE(d.isLive);
    // An absent optional field stays empty and is not filled with a default, so a reader of the
    // document can tell that the file did not give it.
    EXPECT_FALSE(d.panelColor);
    EXPECT_FALSE(d.timedOSCMessages);
    EXPECT_FALSE(d.faceSize);
}

TEST(SettingsDocument, FieldsAreCheckedForKindAndRange)
{
    struct Case {
        const char* key;
        json value; // null removes the key
        bool accepted;
    };
    // Limits are inclusive and tried on both sides: a faceSize of 25 and of 100 pass, 24.9 and
    // 100.5 do not. Times of day end at 86399, since 24 × 3600 is 86400. 3600.0 is dumped with its
    // fraction, so it arrives as a real and is refused where an integer is needed.
    // 18446744073709551615 is the largest unsigned 64-bit value; converted to a signed one it
    // would turn into -1, so it has to be refused before any narrowing.
    const Case cases[] = {
        {"faceSize", 25, true},
        {"faceSize", 100, true},
        {"faceSize", 24.9, false},
        {"faceSize", 100.5, false},
        {"secondsHandThreshold", 1, true},
        {"secondsHandThreshold", 1000, true},
        {"secondsHandThreshold", 0, false},
        {"secondsHandThreshold", 1001, false},
        {"secondsHandThreshold", 30.5, false}, // never truncated to 30
        {"squareCornerRadius", 1, true},
        {"squareCornerRadius", 45, true},
        {"squareCornerRadius", 0.5, false},
        {"squareCornerRadius", 45.5, false},
        {"speed", 0.01, true},
        {"speed", 1000, true},
        {"speed", 0.009, false},
        {"speed", 1000.5, false},
        {"speed", "2", false},
        {"stopTime", 86400, false}, // checked even with the stop disabled
        {"startingTime", 86399, true},
        {"startingTime", -1, false},
        {"startingTime", 3600.0, false},
        {"startingTime", 18446744073709551615ull, false},
        {"color", json::array({1, 1, 1, 1}), false},
        {"color", json::array({-0.1, 0, 0}), false},
        {"color", json::array({1.1, 0, 0}), false},
        {"color", json::array({0, 0}), false},
        {"color", nullptr, false},     // required
        {"panelColor", nullptr, true}, // null means not given
        {"panelColor", json::array({0.2, 0.3, 0.4}), true},
        {"panelColor", json::array({0.2, 0.3}), false},
        {"hands", "classic", false}, // raw texts are case-sensitive
        {"ticks", "Hours Only", true},
        {"secondsHandMotion", "Mechanical tick", true},
        {"squareTickLayout", "Square edge", true},
        {"squareTickLayout", "square edge", false},
        {"direction", "Reverse", true},
        {"direction", "reverse", false},
        {"isLive", 1, false},
        {"showSecondsHand", "true", false},
        {"somethingNew", json::array({1, 2}), true}, // unknown keys are ignored
        {"outputWindowVisible", true, true},
        {"outputWindowVisible", "true", false},
        {"outputScreen", "HDMI-1", true},
        {"outputScreen", "", true}, // the primary screen
        {"outputScreen", 2, false}, // a number on the command line, but always a name in a file
        {"outputShowsDigitalReadout", false, true},
        {"outputShowsDigitalReadout", 1, false},
        {"timecodeEnabled", true, true},
        {"timecodeEnabled", "yes", false},
        {"timecodeRate", "29.97", true},
        {"timecodeRate", "29.97 fps drop-frame", false}, // the label, not the stored text
        {"timecodeRate", 25, false},
        {"timecodeLevel", -30, true},
        {"timecodeLevel", 0, true},
        {"timecodeLevel", -30.5, false},
        {"timecodeLevel", 0.5, false},
        {"timecodeChaseEnabled", true, true},
        {"timecodeChaseEnabled", 1, false},
        {"timecodeChaseSource", "Desk In 1", true},
        {"timecodeChaseSource", 3, false},
        {"timecodeChaseFreewheel", 0, true},
        {"timecodeChaseFreewheel", 10, true},
        {"timecodeChaseFreewheel", -0.1, false},
        {"timecodeChaseFreewheel", 10.5, false},
    };
    for (const auto& c : cases) {
        // Starts afresh for each case, so a bad value from one case cannot cause the refusal in
        // the next.
        json j = minimal();
        if (c.value.is_null())
            j[c.key] = nullptr;
        else
            j[c.key] = c.value;
        EXPECT_EQ(!errorOf(decode(j)), c.accepted) << c.key << " = " << c.value.dump();
        // The version is still 1, so a bad field must be reported as an invalid file and never as
        // an unsupported version.
        if (!c.accepted) {
            EXPECT_EQ(errorOf(decode(j)), Error::invalidFile) << c.key;
        }
    }
}

TEST(SettingsDocument, FaceSizeFallsBackToTheEarlierKey)
{
    json j = minimal();
    // 120 is above the limit of 100 that faceSize has too.
    j["squareFaceSize"] = 120;
    EXPECT_EQ(errorOf(decode(j)), Error::invalidFile); // validated when faceSize is absent
    // The earlier key still holds 120 here, so this file loads only because faceSize takes its
    // place.
    j["faceSize"] = 50;
    EXPECT_FALSE(errorOf(decode(j))); // only faceSize is validated when both are there
    j.erase("faceSize");
    j["squareFaceSize"] = 80;
    const auto result = decode(j);
    ASSERT_FALSE(errorOf(result));
    // The value is kept under the earlier key's own field.
    EXPECT_EQ(std::get<SettingsDocument>(result).squareFaceSize, 80);
}

TEST(SettingsDocument, TimedMessagesAreValidatedOneByOneAndIdsAreUnique)
{
    struct Case {
        const char* name;
        json list;
        bool accepted;
    };
    // One bad entry refuses the whole file; it is not skipped. The repeated id shows that entries
    // are also compared with each other, since both are valid alone. Ids may be in lower case.
    // 86399 is 23:59:59, and 86400 would already be the next day.
    const Case cases[] = {
        {"last second of the day", json::array({timed(idA, 86399, "/cue/1/start")}), true},
        {"a full day", json::array({timed(idA, 86400, "/cue/1/start")}), false},
        {"not OSC text", json::array({timed(idA, 10, "cue 1")}), false},
        {"same id twice", json::array({timed(idA, 10, "/cue/1/start"), timed(idA, 20, "/cue/2/start")}),
         false},
        {"two ids", json::array({timed(idA, 10, "/cue/1/start"), timed(idB, 20, "/cue/2/start")}), true},
        {"lower-case id", json::array({timed("7d4a2c1e-0b3f-4c5d-8e9f-a0b1c2d3e4f5", 1, "/a")}), true},
        {"seconds as text", json::array({timed(idA, "10", "/a")}), false},
        {"missing command", json::array({json{{"id", idA}, {"seconds", 1}}}), false},
        {"not a list", json{{"id", idA}}, false},
        {"oversized packet", json::array({timed(idA, 1, "/a \"" + std::string(65'600, 'x') + "\"")}), false},
    };
    for (const auto& c : cases) {
        json j = minimal();
        j["timedOSCMessages"] = c.list;
        EXPECT_EQ(!errorOf(decode(j)), c.accepted) << c.name;
    }
}

TEST(SettingsDocument, WriterSortsKeysOmitsAbsentFieldsAndRoundTrips)
{
    // Starting from a decoded file fills the required fields, so only what the test is about is
    // set below.
    auto d = std::get<SettingsDocument>(decode(minimal()));
    d.isLive = false;
    d.speed = 2.5;
    d.direction = Direction::reverse;
    // Some optional fields are set from here on and others, such as panelColor, are left empty, so
    // that the output can be checked for both.
    d.tickColor = SettingsDocument::Components{0.1, 0.2, 0.3};
    d.faceSize = 62.7;
    d.secondsHandThreshold = 30;
    // Parsing idA gives a value because it is a well-formed id, so the result can be dereferenced
    // directly. 33300 seconds is 9:15:00.
    d.timedOSCMessages = std::vector<TimedOSCMessage>{{*Uuid::parse(idA), 33300, "/cue/12/start"}};
    d.outputScreen = "HDMI-1";
    d.timecodeRate = TimecodeRate::fps2997drop;
    d.timecodeLevel = -12.5;
    d.timecodeChaseSource = "Desk In 1";
    const std::string text = d.encode();
    // npos means the text does not occur: a field that was never set is left out altogether.
    EXPECT_EQ(text.find("outputWindowVisible"), std::string::npos);
    EXPECT_EQ(text.find("timecodeEnabled"), std::string::npos);
    // The drop-frame rate is stored as plain "29.97", the same text the field test accepts, and
    // not as its longer label. The search also relies on the space that pretty-printing puts after
    // the colon.
    EXPECT_NE(text.find("\"timecodeRate\": \"29.97\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"timecodeChaseSource\": \"Desk In 1\""), std::string::npos) << text;
    EXPECT_EQ(text.find("timecodeChaseEnabled"), std::string::npos);

    EXPECT_EQ(text.find("panelColor"), std::string::npos);
    EXPECT_EQ(text.find("squareFaceSize"), std::string::npos);
    // No name or text in this document contains "null", so finding it would mean an empty field
    // had been written out.
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_NE(text.find("\"seconds\": 33300"), std::string::npos);
    EXPECT_NE(text.find(idA), std::string::npos); // ids are written in upper case
    // Keys appear in sorted order.
    EXPECT_LT(text.find("\"color\""), text.find("\"direction\""));
    EXPECT_LT(text.find("\"direction\""), text.find("\"faceSize\""));
    EXPECT_LT(text.find("\"timedOSCMessages\""), text.find("\"version\""));

    const auto again = decode(text);
    ASSERT_FALSE(errorOf(again));
    // Compares the whole document, so fractions such as 62.7 and 0.1 have to come back as exactly
    // the same doubles.
    EXPECT_EQ(std::get<SettingsDocument>(again), d);
}

TEST(SettingsDocument, HostileInputIsRefusedWithinBounds)
{
    // Deep nesting is refused before the parser builds anything.
    std::string deep =
        R"({"version": 1, "x": )" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
    // The brackets are balanced, so this is well-formed JSON, and the depth of 100,000 levels is
    // the reason to refuse it.
    EXPECT_EQ(errorOf(decode(deep)), Error::invalidFile);
    // So is a file far larger than any settings file.
    std::string huge(SettingsDocument::maxFileSize + 1, ' ');
    EXPECT_EQ(errorOf(decode(huge)), Error::invalidFile);
    // Invalid UTF-8 inside a string and truncated text.
    EXPECT_EQ(errorOf(decode(std::string("{\"version\": 1, \"hands\": \"\xff\"}"))), Error::invalidFile);
    // Keys are dumped in sorted order, so the first 40 bytes end just after the F of "Forward",
    // inside a string and before the version.
    EXPECT_EQ(errorOf(decode(minimal().dump().substr(0, 40))), Error::invalidFile);
    // Brackets inside strings do not count as nesting.
    json j = minimal();
    // The key is unknown and so ignored. A scan that counted brackets inside strings would see
    // 1,000 open levels here.
    j["note"] = std::string(1000, '[');
    EXPECT_FALSE(errorOf(decode(j)));
}

// The reader builds a tree only for text the size of a real file, whatever the text holds: a
// 4 MiB file of empty objects would otherwise take hundreds of megabytes. Memory itself is
// measured by tarnwick-settings-memory; here, what is refused and what still loads.
TEST(SettingsDocument, ReadingTakesOnlyWhatARealFileNeeds)
{
    // A real show: 10,000 timed messages, pretty-printed as the program writes them.
    auto show = std::get<SettingsDocument>(decode(minimal()));
    // Puts an empty list into the optional, which has to exist before messages can be added to it.
    show.timedOSCMessages.emplace();
    // The ids have to differ, since a repeated one would refuse the file. The largest time is
    // 9,999 × 7 = 69,993, which is within a day.
    for (int i = 0; i < 10'000; ++i)
        show.timedOSCMessages->push_back(
            {test::uuid(std::uint64_t(i)), (i * 7) % 86'400, "/cue/" + std::to_string(i) + "/start"});
    const std::string showText = show.encode();
    // Allows about 140 bytes for a message. The show has to load despite this size, so a limit
    // tight enough for the cases below cannot rest on the byte count alone.
    EXPECT_LT(showText.size(), 1'400'000u);
    const auto loaded = decode(showText);
    ASSERT_FALSE(errorOf(loaded));
    EXPECT_EQ(std::get<SettingsDocument>(loaded), show);

    struct Case {
        const char* name;
        json extra; // an unknown key, otherwise ignored
        std::optional<Error> expected;
    };
    // The array of 300,000 zeros dumps to about 600,000 bytes, fewer than the show above takes,
    // yet it is refused while the show loads. The string of 300,000 bytes is refused although the
    // 200,000 values, about 400,000 bytes, are accepted.
    const Case cases[] = {
        {"300,000 values", json::array_t(300'000, 0), Error::invalidFile},
        {"a string of 300,000 bytes", std::string(300'000, 'a'), Error::invalidFile},
        {"a string of 200,000 bytes", std::string(200'000, 'a'), std::nullopt},
        {"200,000 values", json::array_t(200'000, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        json j = minimal();
        // The content of an unknown key is never checked, so a refusal can only come from how much
        // there is of it.
        j["notes"] = c.extra;
        EXPECT_EQ(errorOf(decode(j)), c.expected) << c.name;
        // The version is still probed first.
        j["version"] = 2;
        // Holds for the texts refused above as well as for the accepted ones. "version" sorts
        // after "notes", so the probe has to get past the large value to find it.
        EXPECT_EQ(errorOf(decode(j)), Error::unsupportedVersion) << c.name;
    }
}
