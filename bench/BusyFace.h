#pragma once
// The busiest face the benchmarks draw: every mark, Arabic numerals, classic hands and a seconds
// hand, at full size.
#include "face/FaceAppearance.h"

namespace tarnwick::bench {

inline FaceAppearance busyFace()
{
    FaceAppearance a;
    a.faceColor = "0.95,0.88,0.71";
    a.hands = HandStyle::classic;
    a.ticks = TickStyle::all;
    a.numerals = NumeralStyle::arabic;
    a.showSecondsHand = true;
    a.faceSize = 100;
    return a;
}

} // namespace tarnwick::bench
