#pragma once
// The six style enumerations of the face. Their raw texts are at once the stored form (preferences,
// settings file) and the labels the appearance pickers show, in declaration order.
#include "base/EnumText.h"

namespace tarnwick {

enum class HandStyle { classic, baton, needle };
enum class TickStyle { all, hours, dots, none };
enum class NumeralStyle { arabic, roman, cardinal, none };
enum class SecondsHandMotion { smooth, mechanicalTick };
enum class FaceShape { round, square };
enum class TickLayout { circular, squareEdge };

template <> struct EnumCases<HandStyle> {
    static constexpr std::array<std::pair<HandStyle, std::string_view>, 3> list{{
        {HandStyle::classic, "Classic"},
        {HandStyle::baton, "Baton"},
        {HandStyle::needle, "Needle"},
    }};
};

template <> struct EnumCases<TickStyle> {
    static constexpr std::array<std::pair<TickStyle, std::string_view>, 4> list{{
        {TickStyle::all, "All"},
        {TickStyle::hours, "Hours Only"},
        {TickStyle::dots, "Dots"},
        {TickStyle::none, "None"},
    }};
};

template <> struct EnumCases<NumeralStyle> {
    static constexpr std::array<std::pair<NumeralStyle, std::string_view>, 4> list{{
        {NumeralStyle::arabic, "Arabic"},
        {NumeralStyle::roman, "Roman"},
        {NumeralStyle::cardinal, "Cardinal"},
        {NumeralStyle::none, "None"},
    }};
};

template <> struct EnumCases<SecondsHandMotion> {
    static constexpr std::array<std::pair<SecondsHandMotion, std::string_view>, 2> list{{
        {SecondsHandMotion::smooth, "Smooth"},
        {SecondsHandMotion::mechanicalTick, "Mechanical tick"},
    }};
};

template <> struct EnumCases<FaceShape> {
    static constexpr std::array<std::pair<FaceShape, std::string_view>, 2> list{{
        {FaceShape::round, "Round"},
        {FaceShape::square, "Square"},
    }};
};

template <> struct EnumCases<TickLayout> {
    static constexpr std::array<std::pair<TickLayout, std::string_view>, 2> list{{
        {TickLayout::circular, "Circular"},
        {TickLayout::squareEdge, "Square edge"},
    }};
};

// Distance from the centre to the face's edge along the direction `at` (a fraction of a full turn,
// clockwise from twelve), for a face of the given radius and corner radius (both in points).
// Circular: always the radius. Square edge: the flat side, or the corner arc where the ray meets it.
double reach(TickLayout layout, double at, double radius, double cornerRadius);

} // namespace tarnwick
