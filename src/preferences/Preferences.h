#pragma once
// The controller's persisted settings: thirty-eight keys, each with a kind and a default, read
// strictly (anything stored that does not read as the key's kind gives the default) and
// written the moment they change.
#include "base/EnumText.h"
#include "preferences/PreferencesStore.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <string_view>
#include <variant>

namespace tarnwick {

// In the controller's declaration order; the order of `preferenceTable` follows it. The feed
// keys keep the names stored files already use ("syphonEnabled", "flipSyphonImage", ...).
enum class Pref {
    faceColor,
    panelColor,
    tickColor,
    handColor,
    handStyle,
    tickStyle,
    numeralStyle,
    showSecondsHand,
    secondsHandMotion,
    hideSecondsAtHighSpeed,
    secondsHandThreshold,
    faceShape,
    squareFaceSize,
    squareTickLayout,
    squareRoundedCorners,
    squareCornerRadius,
    oscReceiveEnabled,
    oscSendEnabled,
    oscListenPort,
    oscDestinationHost,
    oscDestinationPort,
    oscDestinationType,
    qlabOSCWorkspace,
    settingsSidebarWidth,
    flipFaceFeed,
    faceFeedEnabled,
    digitalFeedEnabled,
    flipDigitalFeed,
    imageFeedEnabled,
    flipImageFeed,
    // The output window's three settings, new in this edition (the migration does not copy them).
    outputWindowVisible,
    outputScreen,
    outputShowsDigitalReadout,
    // The web view: served or not, and its TCP port.
    webViewEnabled,
    webViewPort,
    // Timecode out, new in this edition too.
    timecodeEnabled,
    timecodeRate,
    timecodeLevel,
};

// An enumeration is stored as its case's raw text, so its default is that text.
enum class PrefKind { text, boolean, integer, real, enumeration };

struct PrefSpec {
    Pref pref;
    std::string_view key;
    PrefKind kind;
    std::variant<std::string_view, bool, qint64, double> fallback;
};

// Each default is defined here and nowhere else.
inline constexpr std::array<PrefSpec, 38> preferenceTable{{
    {Pref::faceColor, "faceColor", PrefKind::text, std::string_view("0.95,0.88,0.71")},
    {Pref::panelColor, "panelColor", PrefKind::text, std::string_view()},
    {Pref::tickColor, "tickColor", PrefKind::text, std::string_view()},
    {Pref::handColor, "handColor", PrefKind::text, std::string_view()},
    {Pref::handStyle, "handStyle", PrefKind::enumeration, std::string_view("Classic")},
    {Pref::tickStyle, "tickStyle", PrefKind::enumeration, std::string_view("All")},
    {Pref::numeralStyle, "numeralStyle", PrefKind::enumeration, std::string_view("Arabic")},
    {Pref::showSecondsHand, "showSecondsHand", PrefKind::boolean, true},
    {Pref::secondsHandMotion, "secondsHandMotion", PrefKind::enumeration, std::string_view("Smooth")},
    {Pref::hideSecondsAtHighSpeed, "hideSecondsAtHighSpeed", PrefKind::boolean, false},
    {Pref::secondsHandThreshold, "secondsHandThreshold", PrefKind::integer, qint64(30)},
    {Pref::faceShape, "faceShape", PrefKind::enumeration, std::string_view("Round")},
    {Pref::squareFaceSize, "squareFaceSize", PrefKind::real, 100.0},
    {Pref::squareTickLayout, "squareTickLayout", PrefKind::enumeration, std::string_view("Circular")},
    {Pref::squareRoundedCorners, "squareRoundedCorners", PrefKind::boolean, false},
    {Pref::squareCornerRadius, "squareCornerRadius", PrefKind::real, 12.0},
    {Pref::oscReceiveEnabled, "oscReceiveEnabled", PrefKind::boolean, false},
    {Pref::oscSendEnabled, "oscSendEnabled", PrefKind::boolean, false},
    {Pref::oscListenPort, "oscListenPort", PrefKind::text, std::string_view("9000")},
    {Pref::oscDestinationHost, "oscDestinationHost", PrefKind::text, std::string_view("127.0.0.1")},
    {Pref::oscDestinationPort, "oscDestinationPort", PrefKind::text, std::string_view("53000")},
    {Pref::oscDestinationType, "oscDestinationType", PrefKind::text, std::string_view()},
    {Pref::qlabOSCWorkspace, "qlabOSCWorkspace", PrefKind::text, std::string_view()},
    {Pref::settingsSidebarWidth, "settingsSidebarWidth", PrefKind::real, 440.0},
    {Pref::flipFaceFeed, "flipSyphonVertically", PrefKind::boolean, false},
    {Pref::faceFeedEnabled, "syphonEnabled", PrefKind::boolean, false},
    {Pref::digitalFeedEnabled, "syphonDigitalEnabled", PrefKind::boolean, false},
    {Pref::flipDigitalFeed, "flipSyphonDigital", PrefKind::boolean, false},
    {Pref::imageFeedEnabled, "syphonImageEnabled", PrefKind::boolean, false},
    {Pref::flipImageFeed, "flipSyphonImage", PrefKind::boolean, false},
    {Pref::outputWindowVisible, "outputWindowVisible", PrefKind::boolean, false},
    // A screen's name; empty follows whichever screen is primary.
    {Pref::outputScreen, "outputScreen", PrefKind::text, std::string_view()},
    {Pref::outputShowsDigitalReadout, "outputShowsDigitalReadout", PrefKind::boolean, false},
    {Pref::webViewEnabled, "webViewEnabled", PrefKind::boolean, false},
    {Pref::webViewPort, "webViewPort", PrefKind::integer, qint64(8080)},
    {Pref::timecodeEnabled, "timecodeEnabled", PrefKind::boolean, false},
    // A TimecodeRate's raw text ("24", "25", "29.97", "30"); the level in dBFS, -30 to 0.
    {Pref::timecodeRate, "timecodeRate", PrefKind::enumeration, std::string_view("25")},
    {Pref::timecodeLevel, "timecodeLevel", PrefKind::real, -18.0},
}};

constexpr const PrefSpec& prefSpec(Pref p)
{
    return preferenceTable[static_cast<std::size_t>(p)];
}

// The destination for outgoing OSC.
enum class OSCDestinationType { generic, qlab };

template <> struct EnumCases<OSCDestinationType> {
    static constexpr std::array<std::pair<OSCDestinationType, std::string_view>, 2> list{{
        {OSCDestinationType::generic, "Generic OSC (UDP)"},
        {OSCDestinationType::qlab, "QLab (TCP)"},
    }};
};

class Preferences {
public:
    explicit Preferences(PreferencesStore& store) : store_(store) {}

    static QString key(Pref p);
    // Every key of the table, in table order.
    static QStringList keys();
    // The default as the store would hold it (text, bool, qint64 or double).
    static QVariant defaultValue(Pref p);

    // Text and enumeration keys; enumerations give their raw text.
    QString text(Pref p) const;
    bool boolean(Pref p) const;
    qint64 integer(Pref p) const;
    double real(Pref p) const;
    // A stored text that is none of E's raw texts reads as the key's default case.
    template <class E> E enumeration(Pref p) const;

    // Each setter puts the value in effect at once and returns false when the store could not write
    // its file (see PreferencesStore::lastWriteOk).
    bool setText(Pref p, const QString& value);
    bool setBoolean(Pref p, bool value);
    bool setInteger(Pref p, qint64 value);
    bool setReal(Pref p, double value);
    template <class E> bool setEnumeration(Pref p, E value)
    {
        const std::string_view raw = rawText(value);
        return setText(p, QString::fromUtf8(raw.data(), qsizetype(raw.size())));
    }

    // The destination type in force: the stored choice when it is one of the raw texts,
    // otherwise QLab exactly when a workspace ID is stored.
    OSCDestinationType oscDestinationType() const;

    PreferencesStore& store() const { return store_; }

private:
    bool write(Pref p, const QVariant& value);

    PreferencesStore& store_;
};

template <class E> E Preferences::enumeration(Pref p) const
{
    const QByteArray stored = text(p).toUtf8();
    if (const auto value = fromRawText<E>(std::string_view(stored.constData(), std::size_t(stored.size()))))
        return *value;
    const auto* fallback = std::get_if<std::string_view>(&prefSpec(p).fallback);
    return fallback ? fromRawText<E>(*fallback).value_or(E{}) : E{};
}

} // namespace tarnwick
