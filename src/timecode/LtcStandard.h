#pragma once
// What libltc is handed: the TV standard it encodes a rate's frames for (it sets the frame's flags
// and the length of the sync word's place), and a label in its own form. For the code that talks
// to libltc; the rest of the program never sees it.
#include "timecode/FrameRate.h"
#include "timecode/Timecode.h"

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

inline SMPTETimecode ltcTimecodeOf(const Timecode& label)
{
    SMPTETimecode t{};
    t.hours = static_cast<unsigned char>(label.hours);
    t.mins = static_cast<unsigned char>(label.minutes);
    t.secs = static_cast<unsigned char>(label.seconds);
    t.frame = static_cast<unsigned char>(label.frames);
    return t;
}

} // namespace tarnwick
