#pragma once
// The settings file: a show's clock configuration, face appearance and timed messages as one
// JSON object (version 1). The reader validates everything before it returns a document, so a
// caller never applies half a file.
#include "base/Range.h"
#include "clock/ClockTime.h"
#include "clock/TimecodeRate.h"
#include "face/FaceAppearance.h"
#include "osc/TimedOSCMessage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarnwick {

struct SettingsDocument {
    using Components = std::array<double, 3>;

    using Range = tarnwick::Range<double>;

    enum class SettingsError { unsupportedVersion, invalidFile };

    std::int64_t version = 1;
    Components color = defaultFaceComponents();
    HandStyle hands = HandStyle::classic;
    TickStyle ticks = TickStyle::all;
    NumeralStyle numerals = NumeralStyle::arabic;
    bool isLive = true;
    std::int64_t startingTime = 0;
    double speed = 1;
    Direction direction = Direction::forward;
    bool stopEnabled = false;
    std::int64_t stopTime = 0;
    std::optional<Components> panelColor;
    std::optional<Components> tickColor;
    std::optional<Components> handColor;
    std::optional<bool> showSecondsHand;
    std::optional<std::vector<TimedOSCMessage>> timedOSCMessages;
    std::optional<FaceShape> faceShape;
    std::optional<double> faceSize;
    std::optional<double> squareFaceSize; // read only: an earlier key for faceSize
    std::optional<bool> squareRoundedCorners;
    std::optional<double> squareCornerRadius;
    std::optional<TickLayout> squareTickLayout;
    std::optional<SecondsHandMotion> secondsHandMotion;
    std::optional<bool> hideSecondsAtHighSpeed;
    std::optional<std::int64_t> secondsHandThreshold;
    // The output window: open, its screen's name (empty: the primary screen), the readout under the
    // face. Absent leaves the current settings as they are.
    std::optional<bool> outputWindowVisible;
    std::optional<std::string> outputScreen;
    std::optional<bool> outputShowsDigitalReadout;
    // The web view: served or not, and its TCP port (portRange). Absent leaves them as they are.
    std::optional<bool> webViewEnabled;
    std::optional<std::int64_t> webViewPort;
    // Timecode out: on, its rate, its level in dBFS. Absent leaves the current settings as they are.
    std::optional<bool> timecodeEnabled;
    std::optional<TimecodeRate> timecodeRate;
    std::optional<double> timecodeLevel;
    // Timecode in: chasing on, the source's node name ("" for none), the freewheel time in seconds
    // (chaseFreewheelRange). Absent leaves the current settings as they are.
    std::optional<bool> timecodeChaseEnabled;
    std::optional<std::string> timecodeChaseSource;
    std::optional<double> timecodeChaseFreewheel;

    friend bool operator==(const SettingsDocument&, const SettingsDocument&) = default;

    // Pretty-printed JSON with sorted keys; absent optional fields are omitted.
    std::string encode() const;

    // A whole, validated document or one of the two errors.
    static std::variant<SettingsDocument, SettingsError> decode(std::span<const std::uint8_t> bytes);
    static std::variant<SettingsDocument, SettingsError> decode(std::string_view text);

    // What the reader takes on, checked before it builds anything, so that no file makes it use
    // memory out of proportion to a real one. A show with 10,000 timed messages is about 1.3 MB
    // and 70,000 keys and values; these limits leave room for three times that. A string as long
    // as four of the largest OSC packets holds any real command.
    static constexpr std::size_t maxFileSize = 4 * 1024 * 1024;
    static constexpr std::size_t maxElements = 250'000; // keys, values, arrays and objects
    static constexpr std::size_t maxStringSize = 256 * 1024;
    static constexpr std::size_t maxNesting = 32; // a real file nests three deep
};

// "This settings file uses an unsupported version." / "This file does not contain valid
// Tarnwick settings."
std::string_view errorDescription(SettingsDocument::SettingsError error);

} // namespace tarnwick
