/*
 * Checks how text lines become OSC commands, and which numbers are accepted as multipliers. In the
 * table test each line goes through OSCMessage::fromText, then OSCCommand::parse, and the result
 * is flattened by describe into one string that is compared with the expected text. A second test
 * calls OSCCommand::multiplier directly with values sitting right at the limits, where a decimal
 * literal in a text line would hide which float is meant. The tests share no state, so rows and
 * tests can be added or reordered freely.
 */
#include "osc/OSCCommand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace tarnwick {
namespace {

// One line per command, with every payload, so a table row states the whole expected result.
std::string describe(const std::optional<OSCCommand>& command)
{
    if (!command) return "invalid";
    // Seventeen significant digits tell any two doubles apart, so a small rounding error shows up
    // in the string. The double 0.01 prints as "0.01", while 0.01f widened to double would print
    // as "0.0099999997764825821".
    const auto number = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", v);
        return std::string(text);
    };
    // std::visit must find an overload for whichever alternative the variant may hold, so a new
    // kind of command needs one here too. The reference `n` points at the local lambda above,
    // which outlives the visit.
    struct Describer {
        decltype(number)& n;
        std::string operator()(OSCCommand::Start) const { return "start"; }
        std::string operator()(OSCCommand::Stop) const { return "stop"; }
        std::string operator()(OSCCommand::ToggleMode) const { return "toggleMode"; }
        std::string operator()(const OSCCommand::Mode& m) const
        {
            // The multiplier is optional and is printed only when present, which keeps
            // "/clock/mode/playback" distinct from the same command with a number.
            return std::string(m.live ? "mode live" : "mode playback") +
                   (m.multiplier ? " " + n(*m.multiplier) : "");
        }
        std::string operator()(const OSCCommand::Speed& s) const { return "speed " + n(s.multiplier); }
        std::string operator()(const OSCCommand::FaceColour& c) const { return "faceColour " + c.text; }
        std::string operator()(const OSCCommand::SetDirection& d) const
        {
            return d.direction == Direction::forward ? "direction forward" : "direction reverse";
        }
        std::string operator()(const OSCCommand::StartTime& t) const
        {
            // Times are compared as seconds since midnight: 23:59:59 is 23 * 3600 + 59 * 60 + 59 =
            // 86399.
            return "startTime " + std::to_string(t.seconds);
        }
        std::string operator()(const OSCCommand::StopTime& t) const
        {
            return "stopTime " + std::to_string(t.seconds);
        }
        std::string operator()(const OSCCommand::Catchup& c) const
        {
            return "catchup " + n(c.multiplier) + " " + std::to_string(c.time);
        }
        std::string operator()(const OSCCommand::Chase& c) const { return c.on ? "chase on" : "chase off"; }
    };
    return std::visit(Describer{number}, command->value);
}

std::string parseLine(const std::string& line)
{
    // Text that is not a message at all gets its own result, so a row expecting "invalid" also
    // proves that the line was read as a message and that the command parser refused it.
    const auto message = OSCMessage::fromText(line);
    return message ? describe(OSCCommand::parse(*message)) : "not a message";
}

TEST(OSCCommandGrammar, ParsesTypedCommands)
{
    // Quotes make an argument a string, so "1" in quotes is refused where a bare 1 passes.
    // Addresses are case-sensitive, while direction words are not. A surplus argument makes a
    // command invalid just as a missing one does. In the catchup rows 09:15:00 becomes 9 * 3600 +
    // 15 * 60 = 33300.
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"/clock/start", "start"},
        {"/clock/start 1", "invalid"},
        {"/Clock/start", "invalid"},
        {"/clock/stop", "stop"},
        {"/clock/stop \"x\"", "invalid"},
        {"/clock/mode/toggle", "toggleMode"},
        {"/clock/chase 1", "chase on"},
        {"/clock/chase 0", "chase off"},
        {"/clock/chase 1.0", "chase on"},
        {"/clock/chase 2", "invalid"},
        {"/clock/chase 0.5", "invalid"},
        {"/clock/chase \"1\"", "invalid"},
        {"/clock/chase", "invalid"},
        {"/clock/chase 1 0", "invalid"},
        {"/clock/mode/playback", "mode playback"},
        {"/clock/mode/playback 1", "invalid"},
        {"/clock/mode/playback 1.5", "mode playback 1.5"},
        {"/clock/mode/live 20", "mode live 20"},
        {"/clock/mode/live 1001", "invalid"},
        {"/clock/mode/live \"20\"", "invalid"},
        {"/clock/mode/live 2 3", "invalid"},
        {"/clock/multiplier", "invalid"},
        {"/clock/multiplier 0", "invalid"},
        {"/clock/multiplier 1001", "invalid"},
        {"/clock/multiplier 1000", "speed 1000"},
        {"/clock/multiplier 1000.0001", "invalid"},
        {"/clock/multiplier 0.01", "speed 0.01"}, // the float nearest 0.01 is raised to 0.01 exactly
        {"/clock/multiplier 0.00999", "invalid"},
        {"/clock/multiplier -5", "invalid"},
        {"/clock/multiplier \"5\"", "invalid"},
        {"/clock/multiplier nan", "invalid"},
        {"/clock/face/colour \"#ff6633\"", "faceColour #ff6633"},
        {"/clock/face/colour #FF6633", "faceColour #FF6633"},
        {"/clock/face/colour #FFF", "invalid"},
        {"/clock/face/colour FF6633", "invalid"},
        {"/clock/face/colour #FF66331", "invalid"},
        {"/clock/face/colour #GG6633", "invalid"},
        {"/clock/direction FoRwArD", "direction forward"},
        {"/clock/direction reverse", "direction reverse"},
        {"/clock/direction back", "invalid"},
        {"/clock/direction 1", "invalid"},
        {"/clock/start/time 00:00:00", "startTime 0"},
        {"/clock/stop/time \"23:59:59\"", "stopTime 86399"},
        {"/clock/stop/time 24:00:00", "invalid"},
        {"/clock/stop/time 12:60:00", "invalid"},
        {"/clock/stop/time 12:00:60", "invalid"},
        {"/clock/stop/time 9:00:00", "invalid"},
        {"/clock/stop/time \"09:00:00 \"", "invalid"},
        {"/clock/stop/time 09-00-00", "invalid"},
        {"/clock/stop/time \"\xD9\xA0\xD9\xA0:00:00\"", "invalid"}, // Arabic-Indic digits are not [0-9]
        {"/clock/catchup 20 \"09:15:00\"", "catchup 20 33300"},
        {"/clock/catchup 0.01 00:00:01", "catchup 0.01 1"},
        {"/clock/catchup 1 23:59:59", "catchup 1 86399"},
        {"/clock/catchup 20", "invalid"},
        {"/clock/catchup \"20\" 09:15:00", "invalid"},
        {"/clock/catchup 20 25:00:00", "invalid"},
        {"/clock/catchup 0 09:15:00", "invalid"},
        {"/clock/catchup 20 09:15:00 1", "invalid"},
        {"/clock/unknown", "invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the trace
        // names the line that failed.
        EXPECT_EQ(parseLine(c.line), c.expected);
    }
}

TEST(OSCCommandGrammar, MultiplierBoundsAreTheFloatNearestTheLimits)
{
    // This float is about 0.00999999978, slightly below the double 0.01, so a plain comparison
    // with the lower limit would refuse it. It must be accepted and come back as exactly 0.01.
    const float nearest = 0.01f;
    // std::nextafter gives the adjacent float, the closest value that must fail: about
    // 0.0099999988 below the lower limit and about 1000.00006 above the upper one. NaN and
    // infinity yield nothing, and an integer argument is accepted as well as a float.
    const struct {
        OSCMessage::Value value;
        std::optional<double> expected;
    } cases[] = {
        {nearest, 0.01},
        {std::nextafter(nearest, 0.0f), std::nullopt},
        {1000.0f, 1000.0},
        {std::nextafter(1000.0f, 2000.0f), std::nullopt},
        {std::numeric_limits<float>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<float>::infinity(), std::nullopt},
        {INT32_MIN, std::nullopt},
        {1, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        // The comparison is exact, with no tolerance, so a lower limit returned as 0.00999999978
        // would fail.
        EXPECT_EQ(OSCCommand::multiplier(&c.value), c.expected);
    }
    // A null pointer stands for an absent argument and must yield no value.
    EXPECT_FALSE(OSCCommand::multiplier(nullptr));
    EXPECT_FALSE(OSCCommand::time(nullptr));
}

} // namespace
} // namespace tarnwick
