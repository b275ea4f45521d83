/*
 * Carries the face's settings between the preference store and a FaceAppearance value, and derives
 * the face and its colours from that value. Reads pass through fieldForm and writes through
 * storedForm. set(), replace() and setFaceColor() all end in write(), which tells the hub at most
 * once a call, after the last setting is stored. The drawing queries each start from appearance(),
 * so they keep no state of their own.
 */
#include "controller/Appearance.h"

#include "controller/ClockController.h"
#include "face/ColorText.h"
#include "face/FacePainter.h"

#include <type_traits>

namespace tarnwick {
namespace {

// Each field of FaceAppearance with its key: reading, writing and the defaults go through this one
// list.
template <class Visit> void eachSetting(Visit visit)
{
    visit(prefs::faceColor, &FaceAppearance::faceColor);
    visit(prefs::panelColor, &FaceAppearance::panelColor);
    visit(prefs::tickColor, &FaceAppearance::tickColor);
    visit(prefs::handColor, &FaceAppearance::handColor);
    visit(prefs::handStyle, &FaceAppearance::hands);
    visit(prefs::tickStyle, &FaceAppearance::ticks);
    visit(prefs::numeralStyle, &FaceAppearance::numerals);
    visit(prefs::showSecondsHand, &FaceAppearance::showSecondsHand);
    visit(prefs::secondsHandMotion, &FaceAppearance::secondsHandMotion);
    visit(prefs::hideSecondsAtHighSpeed, &FaceAppearance::hideSecondsAtHighSpeed);
    visit(prefs::secondsHandThreshold, &FaceAppearance::secondsHandThreshold);
    visit(prefs::faceShape, &FaceAppearance::faceShape);
    visit(prefs::squareFaceSize, &FaceAppearance::faceSize);
    visit(prefs::squareTickLayout, &FaceAppearance::squareTickLayout);
    visit(prefs::squareRoundedCorners, &FaceAppearance::squareRoundedCorners);
    visit(prefs::squareCornerRadius, &FaceAppearance::squareCornerRadius);
}

// FaceAppearance keeps colour texts as std::string, the store as QString.
template <class T, class Field> PrefValue<T> storedForm(const Field& field)
{
    // The choice has to be made at compile time: std::string has no implicit conversion to
    // QString, so the plain return would not compile for a colour text.
    if constexpr (std::is_same_v<T, std::string_view>)
        return QString::fromStdString(field);
    else
        return field;
}

template <class T, class Field> Field fieldForm(const PrefValue<T>& value)
{
    if constexpr (std::is_same_v<T, std::string_view>)
        return value.toStdString();
    else
        return value;
}

} // namespace

Appearance::Appearance(ClockController& hub, PreferencesStore& store) : hub_(hub), prefs_(store) {}

FaceAppearance Appearance::appearance() const
{
    FaceAppearance a;
    // The lambda's template parameters recover the key's type and the field's type separately,
    // because they differ for colours: a string_view key fills a std::string field.
    eachSetting([&]<class T, class Field>(const PrefKey<T>& key, Field FaceAppearance::*field) {
        a.*field = fieldForm<T, Field>(prefs_.get(key));
    });
    return a;
}

FaceAppearance Appearance::defaults()
{
    FaceAppearance a;
    eachSetting([&]<class T, class Field>(const PrefKey<T>& key, Field FaceAppearance::*field) {
        // Taken from the keys without asking the store, which lets this be static. A string_view
        // becomes a std::string only by explicit conversion.
        if constexpr (std::is_same_v<T, std::string_view>)
            a.*field = std::string(key.fallback);
        else
            a.*field = key.fallback;
    });
    return a;
}

void Appearance::set(const FaceAppearance& wanted)
{
    write(wanted, false);
}

void Appearance::replace(const FaceAppearance& wanted)
{
    write(wanted, true);
}

void Appearance::write(const FaceAppearance& wanted, bool everySetting)
{
    // Read once before the first write, so every field is compared with what was in force when the
    // call began.
    const FaceAppearance now = appearance();
    bool changed = false;
    eachSetting([&]<class T, class Field>(const PrefKey<T>& key, Field FaceAppearance::*field) {
        // With everySetting false, an appearance equal to the present one stores nothing and
        // leaves the hub untold.
        if (!everySetting && now.*field == wanted.*field) return;
        prefs_.set(key, storedForm<T>(wanted.*field));
        changed = true;
    });
    if (changed) hub_.noteChange();
}

void Appearance::setFaceColor(std::string_view hex)
{
    const auto components = hexComponents(hex);
    if (!components) return;
    // Starting from the whole present appearance means set() can find only the face colour
    // different.
    FaceAppearance a = appearance();
    a.faceColor = tarnwick::colorText(*components);
    set(a);
}

std::string Appearance::colorText(const QColor& color)
{
    // A QColor may be held in another model, such as HSV; it is converted to RGB before its
    // components are read.
    const QColor srgb = color.toRgb();
    // Qualified because the member of the same name hides the free function here.
    return tarnwick::colorText({srgb.redF(), srgb.greenF(), srgb.blueF()});
}

ClockFace Appearance::clockFace(const ClockTime::Reading& reading) const
{
    return tarnwick::clockFace(appearance(), reading.seconds, reading.multiplier);
}

QColor Appearance::faceColor() const
{
    return toQColor(opaqueColor(faceComponents(appearance())));
}

QColor Appearance::ink() const
{
    return toQColor(inkColor(appearance()));
}

QColor Appearance::tickColor() const
{
    return toQColor(tarnwick::tickColor(appearance()));
}

QColor Appearance::handColor() const
{
    return toQColor(tarnwick::handColor(appearance()));
}

QColor Appearance::panelBackground() const
{
    const auto panel = tarnwick::panelBackground(appearance());
    return panel ? toQColor(*panel) : QColor(Qt::transparent);
}

} // namespace tarnwick
