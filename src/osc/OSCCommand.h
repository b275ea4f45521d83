#pragma once
// The remote-control commands the clock obeys, parsed from received messages.
#include "clock/Direction.h"
#include "osc/OSCMessage.h"

#include <optional>
#include <string>
#include <variant>

namespace tarnwick {

struct OSCCommand {
    struct Start {};      // /clock/start
    struct Stop {};       // /clock/stop
    struct ToggleMode {}; // /clock/mode/toggle
    struct Mode {         // /clock/mode/live, /clock/mode/playback [multiplier > 1]
        bool live = true;
        std::optional<double> multiplier;
    };
    struct Speed { // /clock/multiplier m
        double multiplier = 1;
    };
    struct FaceColour { // /clock/face/colour "#RRGGBB", kept as received
        std::string text;
    };
    struct SetDirection { // /clock/direction forward|reverse (any case)
        Direction direction = Direction::forward;
    };
    struct StartTime { // /clock/start/time "HH:MM:SS"
        int seconds = 0;
    };
    struct StopTime { // /clock/stop/time "HH:MM:SS"
        int seconds = 0;
    };
    struct Catchup { // /clock/catchup m "HH:MM:SS"
        double multiplier = 1;
        int time = 0;
    };
    struct Chase { // /clock/chase 1|0: chasing incoming timecode on or off
        bool on = false;
    };

    std::variant<Start, Stop, ToggleMode, Mode, Speed, FaceColour, SetDirection, StartTime, StopTime, Catchup,
                 Chase>
        value;

    // Nothing (Invalid::command) for an unknown address or invalid arguments.
    static std::optional<OSCCommand> parse(const OSCMessage& message);

    // Argument conversions, exposed for tests.
    static std::optional<double> multiplier(const OSCMessage::Value* argument);
    static std::optional<int> time(const OSCMessage::Value* argument);
};

} // namespace tarnwick
