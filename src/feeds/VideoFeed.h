#pragma once
// The three video feeds the program can offer to other programs. The raw text is the name
// under which the feed is announced and the label of its on/off toggle.
#include "base/EnumText.h"

#include <QSizeF>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tarnwick {

enum class VideoFeed { analog, digital, image };

template <> struct EnumCases<VideoFeed> {
    static constexpr std::array<std::pair<VideoFeed, std::string_view>, 3> list{{
        {VideoFeed::analog, "Clock Face"},
        {VideoFeed::digital, "Digital Clock"},
        {VideoFeed::image, "Image"},
    }};
};

// The fixed frame size of a view feed; the image feed takes the size of its picture.
inline std::optional<QSizeF> fixedFrameSize(VideoFeed feed)
{
    switch (feed) {
    case VideoFeed::analog:
        return QSizeF(1024, 1024);
    case VideoFeed::digital:
        return QSizeF(1024, 256);
    case VideoFeed::image:
        break;
    }
    return std::nullopt;
}

} // namespace tarnwick
