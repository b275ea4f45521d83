/*
 * Turns settings JSON into a SettingsDocument and back. Reading passes through gates in a fixed
 * order: size, a survey that builds nothing, version, limits, then the parsed tree, which
 * decodeDocument() reads by key and validate() checks for ranges and repeated ids. The helpers
 * report trouble by throwing Refused, and decode() turns that into invalidFile, so a caller sees
 * an error value and not a half-read document. encode() mirrors decodeDocument() key by key, so a
 * new field needs a line in both, and one in validate() if its values are bounded.
 */
#include "settings/SettingsDocument.h"

#include "settings/JsonLimits.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace tarnwick {
namespace {

using json = nlohmann::json;

// Carries no detail, because decode() answers each one with the same invalidFile.
struct Refused {}; // any failure after the version probe: the file is not valid settings

// An explicit null counts as an absent key: "faceSize": null leaves the optional empty, while
// "color": null is refused by required(). The pointer leads into the tree and lasts only as long
// as the tree does.
const json* field(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

const json& required(const json& object, const char* key)
{
    const json* value = field(object, key);
    if (!value) throw Refused{};
    return *value;
}

// Integers must be JSON integers that fit: 1.5 and 300-for-a-byte are never converted.
std::int64_t integer(const json& value)
{
    // nlohmann keeps a non-negative integer as unsigned, and is_number_integer() is true for that
    // kind too, so this test has to come first. Without it 9223372036854775808, one above the
    // int64 maximum, would wrap to a negative number; here it is refused. -5 takes the signed path
    // below, and 1.0 is a real and fails there.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            throw Refused{};
        return std::int64_t(value.get<std::uint64_t>());
    }
    if (!value.is_number_integer()) throw Refused{};
    return value.get<std::int64_t>();
}

// Integers pass as well, so "speed": 2 reads as 2.0.
double number(const json& value)
{
    if (!value.is_number()) throw Refused{};
    return value.get<double>();
}

bool boolean(const json& value)
{
    if (!value.is_boolean()) throw Refused{};
    return value.get<bool>();
}

std::string text(const json& value)
{
    if (!value.is_string()) throw Refused{};
    return value.get<std::string>();
}

// An unknown text refuses the whole file; there is no fallback to a default value.
template <class E> E enumeration(const json& value)
{
    if (!value.is_string()) throw Refused{};
    const auto parsed = fromRawText<E>(value.get_ref<const std::string&>());
    if (!parsed) throw Refused{};
    return *parsed;
}

// A colour: exactly three numbers, each in 0-1.
SettingsDocument::Components components(const json& value)
{
    if (!value.is_array() || value.size() != 3) throw Refused{};
    SettingsDocument::Components c{};
    for (std::size_t i = 0; i < 3; ++i) {
        c[i] = number(value[i]);
        // Phrased as "not inside" so that a NaN, for which both comparisons are false, would be
        // refused as well.
        if (!(c[i] >= 0 && c[i] <= 1)) throw Refused{};
    }
    return c;
}

// Only an absent or null key gives an empty optional. A value of the wrong kind makes the reader
// throw, so "faceSize": "big" refuses the file and is not treated as missing.
template <class T, class Read> std::optional<T> optional(const json& object, const char* key, Read read)
{
    const json* value = field(object, key);
    if (!value) return std::nullopt;
    return read(*value);
}

template <class T> void inRange(T value, Range<T> range)
{
    if (!range.contains(value)) throw Refused{};
}

// Looks each key up by name, so the order of keys in the file does not matter and unknown keys are
// ignored. Apart from colours, values are checked here for kind only; their ranges are left to
// validate().
SettingsDocument decodeDocument(const json& object)
{
    SettingsDocument d;
    // Fixed, since decode() lets only version 1 get this far.
    d.version = 1;
    d.color = components(required(object, "color"));
    d.hands = enumeration<HandStyle>(required(object, "hands"));
    d.ticks = enumeration<TickStyle>(required(object, "ticks"));
    d.numerals = enumeration<NumeralStyle>(required(object, "numerals"));
    d.isLive = boolean(required(object, "isLive"));
    d.startingTime = integer(required(object, "startingTime"));
    d.speed = number(required(object, "speed"));
    d.direction = enumeration<Direction>(required(object, "direction"));
    d.stopEnabled = boolean(required(object, "stopEnabled"));
    d.stopTime = integer(required(object, "stopTime"));
    d.panelColor = optional<SettingsDocument::Components>(object, "panelColor", components);
    d.tickColor = optional<SettingsDocument::Components>(object, "tickColor", components);
    d.handColor = optional<SettingsDocument::Components>(object, "handColor", components);
    d.showSecondsHand = optional<bool>(object, "showSecondsHand", boolean);
    d.timedOSCMessages =
        optional<std::vector<TimedOSCMessage>>(object, "timedOSCMessages", [](const json& list) {
            if (!list.is_array()) throw Refused{};
            std::vector<TimedOSCMessage> messages;
            messages.reserve(list.size());
            // One unreadable message refuses the file; none is skipped. An empty list gives a
            // present but empty vector, which stays distinct from an absent key.
            for (const auto& element : list) {
                auto message = TimedOSCMessage::fromJSON(element);
                if (!message) throw Refused{};
                messages.push_back(std::move(*message));
            }
            return messages;
        });
    d.faceShape = optional<FaceShape>(object, "faceShape", enumeration<FaceShape>);
    // The two size keys are kept apart as read. validate() lets faceSize take precedence and looks
    // at squareFaceSize only when faceSize is absent.
    d.faceSize = optional<double>(object, "faceSize", number);
    d.squareFaceSize = optional<double>(object, "squareFaceSize", number);
    d.squareRoundedCorners = optional<bool>(object, "squareRoundedCorners", boolean);
    d.squareCornerRadius = optional<double>(object, "squareCornerRadius", number);
    d.squareTickLayout = optional<TickLayout>(object, "squareTickLayout", enumeration<TickLayout>);
    d.secondsHandMotion =
        optional<SecondsHandMotion>(object, "secondsHandMotion", enumeration<SecondsHandMotion>);
    d.hideSecondsAtHighSpeed = optional<bool>(object, "hideSecondsAtHighSpeed", boolean);
    d.secondsHandThreshold = optional<std::int64_t>(object, "secondsHandThreshold", integer);
    d.outputWindowVisible = optional<bool>(object, "outputWindowVisible", boolean);
    d.outputScreen = optional<std::string>(object, "outputScreen", text);
    d.outputShowsDigitalReadout = optional<bool>(object, "outputShowsDigitalReadout", boolean);
    d.webViewEnabled = optional<bool>(object, "webViewEnabled", boolean);
    d.webViewPort = optional<std::int64_t>(object, "webViewPort", integer);
    d.timecodeEnabled = optional<bool>(object, "timecodeEnabled", boolean);
    d.timecodeRate = optional<TimecodeRate>(object, "timecodeRate", enumeration<TimecodeRate>);
    d.timecodeLevel = optional<double>(object, "timecodeLevel", number);
    d.timecodeChaseEnabled = optional<bool>(object, "timecodeChaseEnabled", boolean);
    d.timecodeChaseSource = optional<std::string>(object, "timecodeChaseSource", text);
    d.timecodeChaseFreewheel = optional<double>(object, "timecodeChaseFreewheel", number);
    return d;
}

void validate(const SettingsDocument& d)
{
    // Colours were checked while reading (three components in 0-1).
    if (const auto size = d.faceSize ? d.faceSize : d.squareFaceSize) inRange(*size, faceSizeRange);
    if (d.secondsHandThreshold) inRange(*d.secondsHandThreshold, secondsHandThresholdRange);
    if (d.squareCornerRadius) inRange(*d.squareCornerRadius, cornerRadiusRange);
    // T is spelled out so that the port is converted to long long; left to deduction, the value
    // and the range would have to yield the same T.
    if (d.webViewPort) inRange<long long>(*d.webViewPort, portRange);
    if (d.timecodeLevel) inRange(*d.timecodeLevel, timecodeLevelRange);
    if (d.timecodeChaseFreewheel) inRange(*d.timecodeChaseFreewheel, chaseFreewheelRange);
    if (d.timedOSCMessages) {
        std::vector<Uuid> ids;
        ids.reserve(d.timedOSCMessages->size());
        for (const auto& message : *d.timedOSCMessages) {
            if (!message.isValid()) throw Refused{};
            ids.push_back(message.id);
        }
        // Sorting makes equal ids neighbours, so one pass finds a repeat without comparing every
        // pair: A, B, A becomes A, A, B. Only this copy of the ids is sorted; the messages keep
        // the file's order.
        std::sort(ids.begin(), ids.end(), [](const Uuid& a, const Uuid& b) { return a.bytes < b.bytes; });
        if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) throw Refused{};
    }
    inRange(d.startingTime, secondOfDayRange);
    // Checked even when stopEnabled is false, so a disabled stop time must still be a valid second
    // of the day.
    inRange(d.stopTime, secondOfDayRange);
    inRange(d.speed, ClockTime::speedRange);
}

json componentsJSON(const SettingsDocument::Components& c)
{
    return json::array({c[0], c[1], c[2]});
}

// The counterpart of enumeration(): writes the text that fromRawText() is given on reading.
template <class E> json raw(E value)
{
    return std::string(rawText(value));
}

} // namespace

std::string_view errorDescription(SettingsDocument::SettingsError error)
{
    // With no default case, a compiler that checks enum switches can point out an enumerator added
    // later.
    switch (error) {
    case SettingsDocument::SettingsError::unsupportedVersion:
        return "This settings file uses an unsupported version.";
    case SettingsDocument::SettingsError::invalidFile:
        break;
    }
    return "This file does not contain valid Tarnwick settings.";
}

std::variant<SettingsDocument, SettingsDocument::SettingsError>
SettingsDocument::decode(std::string_view text)
{
    using Error = SettingsError;
    // Counts bytes, and the limit itself is allowed: 4,194,304 bytes pass, one more is refused.
    if (text.size() > maxFileSize) return Error::invalidFile;
    // A pass that builds nothing comes first: the version probe, and the limits that keep the
    // tree built afterwards small (SettingsDocument.ReadingTakesOnlyWhatARealFileNeeds).
    const JsonSurvey survey = surveyJson(text, {maxNesting, maxElements, maxStringSize});
    if (!survey.wellFormed || !survey.topIsObject) return Error::invalidFile;
    // The version is probed before anything else, so a newer file is named as such even when
    // the rest of it means nothing to this version.
    switch (survey.version) {
    case JsonSurvey::Version::missing:
    case JsonSurvey::Version::notAnInteger:
        return Error::invalidFile;
    case JsonSurvey::Version::otherInteger:
        return Error::unsupportedVersion;
    case JsonSurvey::Version::one:
        break;
    }
    // Comes after the version switch on purpose: a well-formed version 2 file that exceeds the
    // limits is still reported as unsupportedVersion.
    if (!survey.withinLimits) return Error::invalidFile;
    // With exceptions off, a parse failure comes back as a discarded value, which the next line
    // tests. That line also guarantees decodeDocument() an object without leaning on the survey's
    // verdict.
    const json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded() || !root.is_object()) return Error::invalidFile;

    try {
        SettingsDocument document = decodeDocument(root);
        validate(document);
        return document;
    } catch (const Refused&) {
        return Error::invalidFile;
    } catch (const json::exception&) {
        // Type errors raised by nlohmann while the tree is read get the same answer as Refused.
        // Other exceptions, such as std::bad_alloc, pass through to the caller.
        return Error::invalidFile;
    }
}

std::variant<SettingsDocument, SettingsDocument::SettingsError>
SettingsDocument::decode(std::span<const std::uint8_t> bytes)
{
    // Views the bytes without copying them; they need to stay alive only during the call.
    return decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Writes the members as they stand, without running validate(), so the caller must keep them in
// range for decode() to accept the result.
std::string SettingsDocument::encode() const
{
    json j = json::object();
    j["version"] = version;
    j["color"] = componentsJSON(color);
    j["hands"] = raw(hands);
    j["ticks"] = raw(ticks);
    j["numerals"] = raw(numerals);
    j["isLive"] = isLive;
    j["startingTime"] = startingTime;
    // nlohmann writes a NaN or an infinity as null, and required() would then refuse the file on
    // reading.
    j["speed"] = speed;
    j["direction"] = raw(direction);
    j["stopEnabled"] = stopEnabled;
    j["stopTime"] = stopTime;
    if (panelColor) j["panelColor"] = componentsJSON(*panelColor);
    if (tickColor) j["tickColor"] = componentsJSON(*tickColor);
    if (handColor) j["handColor"] = componentsJSON(*handColor);
    if (showSecondsHand) j["showSecondsHand"] = *showSecondsHand;
    if (timedOSCMessages) {
        // Must start as an array: a default json is null, so an empty list would be written as
        // null and read back as absent instead of as [].
        json list = json::array();
        for (const auto& message : *timedOSCMessages)
            list.push_back(message.toJSON());
        j["timedOSCMessages"] = std::move(list);
    }
    if (faceShape) j["faceShape"] = raw(*faceShape);
    if (faceSize) j["faceSize"] = *faceSize;
    if (squareFaceSize) j["squareFaceSize"] = *squareFaceSize;
    if (squareRoundedCorners) j["squareRoundedCorners"] = *squareRoundedCorners;
    if (squareCornerRadius) j["squareCornerRadius"] = *squareCornerRadius;
    if (squareTickLayout) j["squareTickLayout"] = raw(*squareTickLayout);
    if (secondsHandMotion) j["secondsHandMotion"] = raw(*secondsHandMotion);
    if (hideSecondsAtHighSpeed) j["hideSecondsAtHighSpeed"] = *hideSecondsAtHighSpeed;
    if (secondsHandThreshold) j["secondsHandThreshold"] = *secondsHandThreshold;
    if (outputWindowVisible) j["outputWindowVisible"] = *outputWindowVisible;
    // A name that is not valid UTF-8 does not make encode() throw, because dump() is told to
    // replace bad bytes with U+FFFD. Such a name therefore reads back changed.
    if (outputScreen) j["outputScreen"] = *outputScreen;
    if (outputShowsDigitalReadout) j["outputShowsDigitalReadout"] = *outputShowsDigitalReadout;
    if (webViewEnabled) j["webViewEnabled"] = *webViewEnabled;
    if (webViewPort) j["webViewPort"] = *webViewPort;
    if (timecodeEnabled) j["timecodeEnabled"] = *timecodeEnabled;
    if (timecodeRate) j["timecodeRate"] = raw(*timecodeRate);
    if (timecodeLevel) j["timecodeLevel"] = *timecodeLevel;
    if (timecodeChaseEnabled) j["timecodeChaseEnabled"] = *timecodeChaseEnabled;
    if (timecodeChaseSource) j["timecodeChaseSource"] = *timecodeChaseSource;
    if (timecodeChaseFreewheel) j["timecodeChaseFreewheel"] = *timecodeChaseFreewheel;
    // nlohmann's object keeps its keys sorted, so the file lists them in order.
    return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace tarnwick
