#pragma once
// The pictures that ship with the program, in menu order. The raw text is both the menu label
// and the file name (with ".png") in the "Clock Backdrops" folder installed beside the program.
#include "base/EnumText.h"

#include <QString>

#include <array>
#include <string_view>
#include <utility>

namespace tarnwick {

enum class BuiltInImage {
    grandfather,
    bigBen,
    artDeco,
    cinderella,
    cinderellaTransparent,
    snowflake,
    snowflakeTransparent,
};

template <> struct EnumCases<BuiltInImage> {
    static constexpr std::array<std::pair<BuiltInImage, std::string_view>, 7> list{{
        {BuiltInImage::grandfather, "Grandfather Clock"},
        {BuiltInImage::bigBen, "Big Ben"},
        {BuiltInImage::artDeco, "Art Deco"},
        {BuiltInImage::cinderella, "Cinderella"},
        {BuiltInImage::cinderellaTransparent, "Cinderella (Transparent)"},
        {BuiltInImage::snowflake, "Snowflake"},
        {BuiltInImage::snowflakeTransparent, "Snowflake (Transparent)"},
    }};
};

// The "Clock Backdrops" folder that belongs to the running program: <dir>/../share/tarnwick/
// relative to the executable, which holds both in the build tree (bin/ beside share/) and
// after installation (<prefix>/bin beside <prefix>/share). Empty without an application object.
QString builtInBackdropsFolder();

// The picture's file in `folder`.
QString builtInImagePath(BuiltInImage image, const QString& folder);

} // namespace tarnwick
