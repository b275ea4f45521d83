#pragma once
// An inclusive range of numbers: what a field, a command or a file may hold. Each range the
// program checks against is one of these, defined once beside the thing it bounds.
namespace tarnwick {

template <class T> struct Range {
    T low;
    T high;

    // NaN lies in no range.
    constexpr bool contains(T value) const { return value >= low && value <= high; }
    // The nearest value in the range (NaN stays NaN: the caller decides what it means).
    constexpr T clamp(T value) const { return value < low ? low : value > high ? high : value; }
};

// The port numbers of TCP and UDP.
inline constexpr Range<long long> portRange{1, 65535};

} // namespace tarnwick
