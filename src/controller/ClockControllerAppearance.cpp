// The controller's appearance: the face record for a reading, built from the stored settings,
// and the derived colours the window and the colour wells show. Nothing is cached: every
// frame reads the preferences afresh, so a change shows on the next frame.
#include "controller/ClockController.h"

#include "face/ColorText.h"
#include "face/FaceAppearance.h"
#include "face/FacePainter.h"
#include "face/FaceStyles.h"

namespace tarnwick {
// The clock face and the colour getters below all start from this record, so a new face setting
// has to be copied here to reach them.
FaceAppearance ClockController::appearance() const
{
    FaceAppearance a;
    // The four colours stay as stored text; turning them into components is left to the functions
    // that take the record.
    a.faceColor = prefs_.text(Pref::faceColor).toStdString();
    a.panelColor = prefs_.text(Pref::panelColor).toStdString();
    a.tickColor = prefs_.text(Pref::tickColor).toStdString();
    a.handColor = prefs_.text(Pref::handColor).toStdString();
    a.hands = prefs_.enumeration<HandStyle>(Pref::handStyle);
    a.ticks = prefs_.enumeration<TickStyle>(Pref::tickStyle);
    a.numerals = prefs_.enumeration<NumeralStyle>(Pref::numeralStyle);
    a.showSecondsHand = prefs_.boolean(Pref::showSecondsHand);
    a.secondsHandMotion = prefs_.enumeration<SecondsHandMotion>(Pref::secondsHandMotion);
    a.hideSecondsAtHighSpeed = prefs_.boolean(Pref::hideSecondsAtHighSpeed);
    a.secondsHandThreshold = prefs_.integer(Pref::secondsHandThreshold);
    a.faceShape = prefs_.enumeration<FaceShape>(Pref::faceShape);
    // The square settings are copied whatever faceShape holds; no choice between shapes is made
    // here.
    a.faceSize = prefs_.real(Pref::squareFaceSize);
    a.squareTickLayout = prefs_.enumeration<TickLayout>(Pref::squareTickLayout);
    a.squareRoundedCorners = prefs_.boolean(Pref::squareRoundedCorners);
    a.squareCornerRadius = prefs_.real(Pref::squareCornerRadius);
    return a;
}

ClockFace ClockController::clockFace(const ClockTime::Reading& reading) const
{
    // The namespace must be spelled out: inside the class the plain name finds this member and
    // hides the free function.
    return tarnwick::clockFace(appearance(), reading.seconds, reading.multiplier);
}

QColor ClockController::faceColor() const
{
    return toQColor(opaqueColor(faceComponents(appearance())));
}
QColor ClockController::ink() const
{
    return toQColor(inkColor(appearance()));
}
QColor ClockController::tickColor() const
{
    return toQColor(tarnwick::tickColor(appearance()));
}
QColor ClockController::handColor() const
{
    return toQColor(tarnwick::handColor(appearance()));
}

QColor ClockController::panelBackground() const
{
    const auto panel = tarnwick::panelBackground(appearance());
    // Without a panel colour the result is still a valid QColor, with alpha 0.
    return panel ? toQColor(*panel) : QColor(Qt::transparent);
}

std::optional<std::array<double, 3>> ClockController::colorComponents(const QString& text)
{
    return tarnwick::colorComponents(text.toStdString());
}

QString ClockController::storedValue(const QColor& color)
{
    const QColor srgb = color.toRgb();
    // Alpha is not passed on, so a half-transparent pure red is stored as {1, 0, 0}, just like an
    // opaque one.
    return QString::fromStdString(colorText({srgb.redF(), srgb.greenF(), srgb.blueF()}));
}

void ClockController::setColorPreference(Pref key, const QColor& color)
{
    // Stored before the notice, so whoever reads the colours in response gets the new one.
    prefs_.setText(key, storedValue(color));
    notify();
}

// Writes nothing itself: the preferences must already hold their new values when this is called.
void ClockController::notifyPreferencesChanged()
{
    notify();
}

} // namespace tarnwick
