/*
 * Pairs each of playback's two directions with a text, and turns a direction into a factor of 1 or
 * -1 for signed arithmetic.
 */
#pragma once
#include "base/EnumText.h"

namespace tarnwick {

// The direction of travel in playback.
enum class Direction { forward, reverse };

template <> struct EnumCases<Direction> {
    static constexpr std::array<std::pair<Direction, std::string_view>, 2> list{{
        {Direction::forward, "Forward"},
        {Direction::reverse, "Reverse"},
    }};
};

constexpr double sign(Direction d)
{
    return d == Direction::forward ? 1.0 : -1.0;
}

} // namespace tarnwick
