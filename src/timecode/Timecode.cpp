/*
 * Converts between a frame's number within the day and its hours, minutes, seconds and frames
 * label, and turns these into seconds or text. Frame numbers outside the day wrap round, while a
 * label that names no frame gives nothing. At drop-frame rates labels skip but frames do not, so
 * both directions correct for the skipped labels.
 */
#include "timecode/Timecode.h"

#include <cstdio>

namespace tarnwick {
namespace {

// Drop-frame: a ten-minute block has 17,982 frames; its first minute keeps all 1,800 labels and
// the nine others 1,798 each.
constexpr std::int64_t dropBlock = 17'982;
constexpr std::int64_t dropMinute = 1'798;

// The remainder keeps the sign of `frame`, so a negative one is moved up a day: -1 becomes the
// day's last frame.
std::int64_t foldIntoDay(std::int64_t frame, TimecodeRate rate)
{
    const std::int64_t day = framesPerDay(rate);
    const std::int64_t r = frame % day;
    return r < 0 ? r + day : r;
}

} // namespace

Timecode timecodeOfFrame(std::int64_t frameOfDay, TimecodeRate rate)
{
    std::int64_t n = foldIntoDay(frameOfDay, rate);
    if (isDropFrame(rate)) {
        // Count the labels skipped before this frame and number it as if none had been.
        const std::int64_t blocks = n / dropBlock;
        const std::int64_t inBlock = n % dropBlock;
        // Frame 1799 adds nothing and reads 00:00:59;29; frame 1800 adds 2, and 1802 reads
        // 00:01:00;02.
        n += 18 * blocks + (inBlock >= 2 ? 2 * ((inBlock - 2) / dropMinute) : 0);
    }
    const std::int64_t perSecond = labelsPerSecond(rate);
    Timecode t;
    t.frames = int(n % perSecond);
    const std::int64_t wholeSeconds = n / perSecond;
    t.seconds = int(wholeSeconds % 60);
    t.minutes = int(wholeSeconds / 60 % 60);
    t.hours = int(wholeSeconds / 3600 % 24);
    return t;
}

std::optional<std::int64_t> frameOfTimecode(const Timecode& label, TimecodeRate rate)
{
    const int perSecond = labelsPerSecond(rate);
    if (label.hours < 0 || label.hours > 23 || label.minutes < 0 || label.minutes > 59 || label.seconds < 0 ||
        label.seconds > 59 || label.frames < 0 || label.frames >= perSecond)
        return std::nullopt;
    const std::int64_t minutes = std::int64_t(label.hours) * 60 + label.minutes;
    std::int64_t n = (minutes * 60 + label.seconds) * perSecond + label.frames;
    if (isDropFrame(rate)) {
        // These two labels are skipped at the start of every minute not divisible by ten.
        if (label.seconds == 0 && label.frames < 2 && label.minutes % 10 != 0) return std::nullopt;
        // Takes off two labels per minute begun, except the tenth ones: 00:10:00;00 is 18,000 - 2
        // * (10 - 1) = 17,982, one whole block.
        n -= 2 * (minutes - minutes / 10);
    }
    return n;
}

double secondsOfFrame(std::int64_t frameOfDay, TimecodeRate rate)
{
    return double(foldIntoDay(frameOfDay, rate)) / framesPerSecond(rate);
}

std::string timecodeText(const Timecode& label, TimecodeRate rate)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", label.hours, label.minutes, label.seconds,
                  isDropFrame(rate) ? ';' : ':', label.frames);
    return text;
}

} // namespace tarnwick
