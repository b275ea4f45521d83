/*
 * Gives each timecode rate its speed, label numbering, frames in a day and display text; speed and
 * numbering differ only for drop-frame.
 */
#include "timecode/FrameRate.h"

namespace tarnwick {

double framesPerSecond(TimecodeRate rate)
{
    switch (rate) {
    case TimecodeRate::fps24:
        return 24;
    case TimecodeRate::fps25:
        return 25;
    case TimecodeRate::fps2997drop:
        return 29.97;
    case TimecodeRate::fps30:
        // The return after the switch serves 30 fps and also a value outside the enum.
        break;
    }
    return 30;
}

int labelsPerSecond(TimecodeRate rate)
{
    switch (rate) {
    case TimecodeRate::fps24:
        return 24;
    case TimecodeRate::fps25:
        return 25;
    // Numbered like 30 fps although it runs at 29.97: drop-frame skips labels, not frames.
    case TimecodeRate::fps2997drop:
    case TimecodeRate::fps30:
        break;
    }
    return 30;
}

bool isDropFrame(TimecodeRate rate)
{
    return rate == TimecodeRate::fps2997drop;
}

std::int64_t framesPerDay(TimecodeRate rate)
{
    // Drop-frame skips two labels in each minute that is not a tenth: 24 × (6 × 17,982).
    if (isDropFrame(rate)) return 2'589'408;
    // At 25 fps: 25 × 86,400 = 2,160,000.
    return std::int64_t(labelsPerSecond(rate)) * 86'400;
}

std::string_view rateLabel(TimecodeRate rate)
{
    switch (rate) {
    case TimecodeRate::fps24:
        return "24 fps";
    case TimecodeRate::fps25:
        return "25 fps";
    case TimecodeRate::fps2997drop:
        return "29.97 fps drop-frame";
    case TimecodeRate::fps30:
        break;
    }
    return "30 fps";
}

} // namespace tarnwick
