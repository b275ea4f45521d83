#pragma once
// Whether a published release is newer than the running one. Versions are two or three
// dot-separated decimal numbers; builds are decimal numbers compared only when versions match.
#include "updates/Release.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick {

using VersionComponents = std::array<std::int32_t, 3>;

// Non-empty and only the ASCII digits 0-9 (no sign, no spaces).
bool digitsOnly(std::string_view text);

// "1.4" and "1.4.0" both give (1, 4, 0). Nothing for fewer than two or more than three pieces,
// an empty piece, anything but digits in a piece, or a piece beyond the signed 32-bit range.
std::optional<VersionComponents> components(std::string_view version);

// The decimal value of a digits-only text; nothing when empty, not digits, or beyond 64 bits.
std::optional<std::int64_t> buildNumber(std::string_view text);

// True when `release` is newer than the installed version and build; nothing when the answer
// cannot be trusted (either version unreadable, or the release carries a build that is not a
// number). The release build is checked even when the versions already differ, so a malformed
// answer is refused the same way whatever version the program runs
// (VersionOrder.IsNewerComparesVersionsThenBuilds).
std::optional<bool> isNewer(const Release& release, std::string_view installedVersion,
                            std::string_view installedBuild);

} // namespace tarnwick
