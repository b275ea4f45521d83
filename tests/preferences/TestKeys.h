#pragma once
// Keys of every kind, named as the program's own are, so the tests see values land in the file as
// the program's would. (The program's keys belong to its features; these stand in for them here.)
#include "preferences/PrefKey.h"

#include "base/EnumText.h"

namespace tarnwick {

// A stand-in with the shape of the face's hand style; the store knows only raw texts.
enum class HandShape { classic, modern, skeleton };
template <> struct EnumCases<HandShape> {
    static constexpr std::array<std::pair<HandShape, std::string_view>, 3> list{{
        {HandShape::classic, "Classic"},
        {HandShape::modern, "Modern"},
        {HandShape::skeleton, "Skeleton"},
    }};
};

namespace testkeys {
inline constexpr PrefKey<bool> showSecondsHand{u"showSecondsHand", true};
inline constexpr PrefKey<bool> faceFeedEnabled{u"syphonEnabled", false};
inline constexpr PrefKey<qint64> secondsHandThreshold{u"secondsHandThreshold", 30};
inline constexpr PrefKey<double> squareFaceSize{u"squareFaceSize", 100.0};
inline constexpr PrefKey<double> settingsSidebarWidth{u"settingsSidebarWidth", 440.0};
inline constexpr PrefKey<std::string_view> faceColor{u"faceColor", "0.95,0.88,0.71"};
inline constexpr PrefKey<std::string_view> oscListenPort{u"oscListenPort", "9000"};
inline constexpr PrefKey<std::string_view> oscDestinationPort{u"oscDestinationPort", "53000"};
inline constexpr PrefKey<std::string_view> qlabOSCWorkspace{u"qlabOSCWorkspace", ""};
inline constexpr PrefKey<HandShape> handStyle{u"handStyle", HandShape::classic};
} // namespace testkeys

} // namespace tarnwick
