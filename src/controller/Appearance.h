#pragma once
// The face's appearance: its sixteen preferences, read afresh whenever they are used (a change shows
// on the next frame), and the face and colours a view draws from them. Every write comes through
// here and is announced on the hub; the Appearance tab, an OSC colour command and a settings file
// all change the appearance the same way.
#include "clock/ClockTime.h"
#include "face/ClockFace.h"
#include "face/FaceAppearance.h"
#include "preferences/PrefKey.h"
#include "preferences/Preferences.h"

#include <QColor>

namespace tarnwick {

class ClockController;

namespace prefs {
inline constexpr PrefKey<std::string_view> faceColor{u"faceColor", defaultFaceColor};
// Empty: automatic (the window's background, the ink of the face).
inline constexpr PrefKey<std::string_view> panelColor{u"panelColor", ""};
inline constexpr PrefKey<std::string_view> tickColor{u"tickColor", ""};
inline constexpr PrefKey<std::string_view> handColor{u"handColor", ""};
inline constexpr PrefKey<HandStyle> handStyle{u"handStyle", HandStyle::classic};
inline constexpr PrefKey<TickStyle> tickStyle{u"tickStyle", TickStyle::all};
inline constexpr PrefKey<NumeralStyle> numeralStyle{u"numeralStyle", NumeralStyle::arabic};
inline constexpr PrefKey<bool> showSecondsHand{u"showSecondsHand", true};
inline constexpr PrefKey<SecondsHandMotion> secondsHandMotion{u"secondsHandMotion",
                                                              SecondsHandMotion::smooth};
inline constexpr PrefKey<bool> hideSecondsAtHighSpeed{u"hideSecondsAtHighSpeed", false};
inline constexpr PrefKey<qint64> secondsHandThreshold{u"secondsHandThreshold", 30};
inline constexpr PrefKey<FaceShape> faceShape{u"faceShape", FaceShape::round};
inline constexpr PrefKey<double> squareFaceSize{u"squareFaceSize", 100.0};
inline constexpr PrefKey<TickLayout> squareTickLayout{u"squareTickLayout", TickLayout::circular};
inline constexpr PrefKey<bool> squareRoundedCorners{u"squareRoundedCorners", false};
inline constexpr PrefKey<double> squareCornerRadius{u"squareCornerRadius", 12.0};
} // namespace prefs

class Appearance {
public:
    Appearance(ClockController& hub, PreferencesStore& store);

    // The stored settings as typed values, read afresh.
    FaceAppearance appearance() const;
    // A fresh install's appearance: every key's default.
    static FaceAppearance defaults();
    // Writes each setting that differs from the one in force and tells the hub once.
    void set(const FaceAppearance& appearance);
    // A whole appearance (a settings file's): every setting written, so what the file says stays in
    // force whatever the defaults of a later edition, and the hub told once.
    void replace(const FaceAppearance& appearance);
    // The face colour from an "#RRGGBB" text (a remote command); any other text changes nothing.
    void setFaceColor(std::string_view hex);
    // The colour text a colour well's pick is stored as.
    static std::string colorText(const QColor& color);

    ClockFace clockFace(const ClockTime::Reading& reading) const;
    QColor faceColor() const;
    QColor ink() const;
    QColor tickColor() const;
    QColor handColor() const;
    QColor panelBackground() const; // transparent when not set

private:
    void write(const FaceAppearance& appearance, bool everySetting);

    ClockController& hub_;
    Preferences prefs_;
};

} // namespace tarnwick
