#pragma once
// One frame of a feed as its source hands it to the publisher: a straight-alpha picture at the
// feed's size and what is known about how it differs from earlier frames. Frames that share a
// `base` differ from one another only inside their `changed` rectangles, so a frame buffer that
// already holds one of them is brought up to date by copying the old frame's and the new frame's
// rectangles alone. Base 0 promises nothing: the whole picture is copied.
#include <QImage>
#include <QRect>

#include <cstdint>
#include <span>

namespace tarnwick {

struct FeedFrame {
    const QImage* picture = nullptr; // owned by the source, valid until its next frame
    std::uint64_t base = 0;
    std::span<const QRect> changed;
};

// The rectangles a frame buffer remembers of the frame it holds. A frame that lists more is
// still sent whole and right; the buffer then takes a full copy next time.
constexpr std::size_t maxChangedRects = 256;

// A base no frame has used yet. Main thread only, like everything that makes frames.
inline std::uint64_t newFrameBase()
{
    static std::uint64_t last = 0;
    return ++last;
}

} // namespace tarnwick
