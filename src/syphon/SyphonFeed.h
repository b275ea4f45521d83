#pragma once
// The three video feeds the program can offer to other programs. The raw text is the name
// under which the feed is announced and the label of its on/off toggle.
#include "clock/EnumText.h"

#include <QSizeF>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tarnwick {

enum class SyphonFeed { analog, digital, image };

template <> struct EnumCases<SyphonFeed> {
    static constexpr std::array<std::pair<SyphonFeed, std::string_view>, 3> list{{
        {SyphonFeed::analog, "Clock Face"},
        {SyphonFeed::digital, "Digital Clock"},
        {SyphonFeed::image, "Image"},
    }};
};

// The fixed frame size of a view feed; the image feed takes the size of its picture.
inline std::optional<QSizeF> fixedFrameSize(SyphonFeed feed)
{
    switch (feed) {
    case SyphonFeed::analog:
        return QSizeF(1024, 1024);
    case SyphonFeed::digital:
        return QSizeF(1024, 256);
    case SyphonFeed::image:
        break;
    }
    return std::nullopt;
}

} // namespace tarnwick
