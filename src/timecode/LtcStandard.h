#pragma once
// The TV standard libltc encodes a rate's frames for (it sets the frame's flags and the length of
// the sync word's place). For the code that talks to libltc; the rest of the program never sees it.
#include "timecode/FrameRate.h"

#include <ltc.h>

namespace tarnwick {

inline LTC_TV_STANDARD ltcStandardOf(TimecodeRate rate)
{
    switch (rate) {
    case TimecodeRate::fps24:
        return LTC_TV_FILM_24;
    case TimecodeRate::fps25:
        return LTC_TV_625_50;
    case TimecodeRate::fps2997drop:
    case TimecodeRate::fps30:
        break;
    }
    return LTC_TV_525_60;
}

} // namespace tarnwick
