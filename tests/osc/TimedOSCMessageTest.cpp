/*
 * Checks which entries of a timed list fire as a clock face travels, and what makes a single entry
 * valid, storable and identifiable. Travel is a start second, a distance and a direction; the
 * answer is positions in the list, nearest to the start first. Hand-worked cases pin that rule for
 * both the plain search and the index, and the plain search is then the reference for the index on
 * random lists.
 */
#include "osc/TimedOSCMessage.h"
#include "OSCTestPrint.h"
#include "TestIds.h"
#include "osc/OSCMessage.h"
#include "osc/TimedOSCIndex.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <random>

namespace tarnwick {
namespace {

std::vector<TimedOSCMessage> at(std::initializer_list<std::int64_t> seconds)
{
    std::vector<TimedOSCMessage> list;
    // The identifier comes from the list's length before the entry is added: uuid(0), uuid(1) and
    // so on.
    for (auto s : seconds)
        list.push_back({test::uuid(list.size()), s, "/cue/" + std::to_string(s) + "/start"});
    return list;
}

TEST(TimedOSCMessageCrossing, FiresWhatTheFacePasses)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto forward = Direction::forward, reverse = Direction::reverse;
    // An entry at the start point lies a full day ahead, not at zero: 500 from 500 fires at
    // distance 86,400 but not at 86,399.9. Travel or a start that is not a number fires nothing.
    const struct {
        const char* name;
        std::vector<std::int64_t> seconds;
        // The start is left out and the end counts, so neighbouring ticks neither repeat nor skip
        // an entry: a distance of 0.02 fires 33300 from 33299.98, but not from 33300.0.
        double from, distance;
        Direction direction;
        // Ordered by distance travelled, not by time of day: in reverse from 0.5, second 0 is 0.5
        // away and 86399 is 1.5 away across midnight, while second 1 is 86,399.5 away and stays
        // out.
        std::vector<std::size_t> expected;
    } cases[] = {
        {"1x passes 09:15:00 once", {33300}, 33299.99, 0.02, forward, {0}},
        {"1x tick ending on the entry", {33300}, 33299.98, 0.02, forward, {0}},
        {"next tick starts on it", {33300}, 33300.0, 0.02, forward, {}},
        {"1000x over one tick, nearest first", {32410, 32405, 32400, 32421}, 32400, 20, forward, {1, 0}},
        {"reverse from 09:00:10 to 09:00:00", {32405, 32420, 32400}, 32410, 10, reverse, {0, 2}},
        {"forward across midnight", {0, 86399}, 86399.5, 1, forward, {0}},
        {"reverse across midnight", {86399, 0, 1}, 0.5, 2, reverse, {1, 0}},
        {"ties in list order", {100, 50, 100}, 0, 200, forward, {1, 0, 2}},
        {"longer than a day fires each once", {10, 20}, 15, 200'000, forward, {1, 0}},
        {"start point is a full day ahead", {500}, 500, 86'400, forward, {0}},
        {"start point just short of a day", {500}, 500, 86'399.9, forward, {}},
        {"no travel", {100}, 99, 0, forward, {}},
        {"negative travel", {100}, 101, -5, forward, {}},
        {"travel not a number", {100}, 99, nan, forward, {}},
        {"start not a number", {100}, nan, 5, forward, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TimedOSCMessage> list;
        for (auto s : c.seconds)
            list.push_back({test::uuid(list.size()), s, "/a"});
        EXPECT_EQ(TimedOSCMessage::crossed(list, c.from, c.distance, c.direction), c.expected);
        EXPECT_EQ(TimedOSCIndex(list).crossed(list, c.from, c.distance, c.direction), c.expected) << "index";
    }
}

// The index finds exactly what a look at every entry finds, for lists with repeated times, times
// on whole seconds and on the interval's ends, entries outside the day, and intervals of any
// length in both directions.
TEST(TimedOSCMessageCrossing, TheIndexAgreesWithTheWholeList)
{
    std::mt19937_64 random(17);
    std::uniform_int_distribution<std::int64_t> second(0, 86'399);
    std::uniform_int_distribution<int> size(0, 40);
    // Several lengths sit just beside another, such as 19.999999999 and 20, where an entry at the
    // far end goes from out to in.
    const double distances[] = {0,     1e-9,   0.02,   1,         19.999999999, 20,
                                3'600, 85'999, 86'000, 86'399.99, 86'400,       2e5};
    for (int round = 0; round < 4'000; ++round) {
        std::vector<TimedOSCMessage> list;
        const int n = size(random);
        for (int i = 0; i < n; ++i) {
            // Crowd some lists into a few seconds so that ties and neighbours are common.
            const std::int64_t s = round % 3 == 0 ? 43'200 + second(random) % 5 : second(random);
            list.push_back({Uuid{}, s, "/a"});
        }
        if (round % 97 == 0 && !list.empty()) list.back().seconds = 90'000; // outside the day
        // Built only after the last entry may have moved to 90,000, so that index and list hold
        // the same times.
        const TimedOSCIndex index(list);
        for (int probe = 0; probe < 8; ++probe) {
            // Probes 0 and 4 start on a whole second, where entries lie too; the others add a
            // multiple of 1/1024.
            double from =
                double(second(random)) + (probe % 4 == 0 ? 0.0 : std::ldexp(double(random() % 1024), -10));
            // Just below the first entry, so that even tiny forward travel can reach it; with that
            // entry at second 0 the start is slightly negative.
            if (probe == 7 && !list.empty()) from = double(list.front().seconds) - 1e-9;
            const double distance = distances[random() % std::size(distances)];
            for (Direction direction : {Direction::forward, Direction::reverse})
                ASSERT_EQ(index.crossed(list, from, distance, direction),
                          TimedOSCMessage::crossed(list, from, distance, direction))
                    << "round " << round << " from " << from << " distance " << distance << " "
                    << rawText(direction);
        }
    }
}

TEST(TimedOSCMessageCrossing, ConsecutiveTicksFireEachEntryOnce)
{
    // 1000x in 20 ms ticks for a little over a face minute: every entry fires on exactly one tick.
    const auto list = at({32400, 32401, 32430, 32459, 32460});
    std::vector<int> fired(list.size(), 0);
    double face = 32399.5;
    // The step equals the distance, so each tick starts where the last ended. The third ends at
    // 32459.5, which puts 32459 on it and 32460 on the fourth.
    for (int tick = 0; tick < 4; ++tick, face += 20)
        for (auto i : TimedOSCMessage::crossed(list, face, 20, Direction::forward))
            ++fired[i];
    EXPECT_EQ(fired, (std::vector<int>{1, 1, 1, 1, 1}));
}

// With 65,495 characters the message takes 4 + 4 + 65,496 = 65,504 bytes; one more pads the string
// to 65,500, and the total of 65,508 is refused.
TEST(TimedOSCMessageValue, ValidityCoversTimeCommandAndSize)
{
    // "/a" (4 bytes) + ",s" (4) + a string of n bytes padded to n + 1 rounded up: 65,495 fits exactly.
    const struct {
        std::int64_t seconds;
        std::string command;
        bool valid;
    } cases[] = {
        {0, "/cue/12/start", true},
        {86'399, " /device/trigger 1 ", true},
        {-1, "/a", false},
        {86'400, "/a", false},
        {0, "cue/12/start", false},
        {0, "", false},
        {0, "/a \"unterminated", false},
        {0, "/a " + std::string(65'495, 'x'), true},
        {0, "/a " + std::string(65'496, 'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.substr(0, 40));
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        EXPECT_EQ((TimedOSCMessage{Uuid{}, c.seconds, c.command}.isValid()), c.valid);
    }
}

TEST(TimedOSCMessageValue, WritesAndReadsJSON)
{
    const auto id = Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3");
    ASSERT_TRUE(id);
    const TimedOSCMessage message{*id, 33300, "/cue/12/start"};
    // The JSON library sorts object keys, so this text is stable. The identifier was read in lower
    // case and is written in upper case.
    EXPECT_EQ(message.toJSON().dump(),
              R"({"command":"/cue/12/start","id":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","seconds":33300})");
    EXPECT_EQ(TimedOSCMessage::fromJSON(message.toJSON()), message);

    auto withExtra = message.toJSON();
    withExtra["note"] = "kept by a later version";
    EXPECT_EQ(TimedOSCMessage::fromJSON(withExtra), message);
}

TEST(TimedOSCMessageValue, RefusesMalformedJSON)
{
    // These are all well-formed JSON, so the refusal comes from fromJSON and not from the parser.
    // The largest number is 2^64 - 1, which would become -1 if merely converted to a signed 64-bit
    // integer.
    const char* cases[] = {
        R"([])",
        R"("x")",
        R"({"seconds":1,"command":"/a"})",
        R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","command":"/a"})",
        R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","seconds":1})",
        R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","seconds":1.5,"command":"/a"})",
        R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","seconds":1.0,"command":"/a"})",
        R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","seconds":"1","command":"/a"})",
        R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","seconds":18446744073709551615,"command":"/a"})",
        R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","seconds":1,"command":7})",
        R"({"id":"{0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3}","seconds":1,"command":"/a"})",
        R"({"id":7,"seconds":1,"command":"/a"})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TimedOSCMessage::fromJSON(nlohmann::json::parse(text)));
    }
}

TEST(TimedOSCMessageValue, UuidText)
{
    // Length alone does not catch the last four, which have the right 36 characters: an underscore
    // for a dash, a G, a misplaced dash and a plus sign.
    for (const char* bad : {"", "0A1B2C3D4E5F4A6B8C7D8E9FA0B1C2D3", "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D",
                            "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D33", "0A1B2C3D-4E5F-4A6B-8C7D_8E9FA0B1C2D3",
                            "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2DG", "0A1B2C3-D4E5F-4A6B-8C7D-8E9FA0B1C2D3",
                            "+A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Uuid::parse(bad));
    }
    // Whatever the bytes, a version 4 identifier of the RFC 4122 variant that reads back.
    for (const std::uint8_t fill : {0x00, 0x5A, 0xFF}) {
        std::array<std::uint8_t, 16> bytes{};
        // Bytes of all zeros and all ones show that version4 both sets and clears the fixed bits.
        bytes.fill(fill);
        const Uuid a = Uuid::version4(bytes);
        EXPECT_EQ(Uuid::parse(a.text()), a);
        EXPECT_EQ(a.text()[14], '4');                                         // version 4
        EXPECT_NE(std::string("89AB").find(a.text()[19]), std::string::npos); // RFC 4122 variant
    }
    EXPECT_NE(test::uuid(1), test::uuid(2));
}

} // namespace
} // namespace tarnwick
