/*
 * Reads versions and build numbers strictly from text and decides from them whether a release is
 * newer. Both kinds of number go through decimalValue, with a 32-bit limit for a version piece and
 * a 64-bit limit for a build. isNewer reads both versions and the release's build before it
 * compares anything; the versions decide first, and builds only break a tie.
 */
#include "updates/VersionOrder.h"

#include <limits>

namespace tarnwick {

namespace {

// The value of a digits-only text, nothing above `limit`.
std::optional<std::int64_t> decimalValue(std::string_view text, std::int64_t limit)
{
    if (!digitsOnly(text)) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        const int digit = c - '0';
        // Tested before the multiplication, so value cannot pass limit. With limit 2147483647 and
        // value 214748364, a digit 7 gives 214748364 here and is taken, a digit 8 gives 214748363
        // and is refused.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

bool digitsOnly(std::string_view text)
{
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::optional<VersionComponents> components(std::string_view version)
{
    VersionComponents result{0, 0, 0};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = version.find('.', start);
        const std::string_view piece =
            version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (count == result.size()) return std::nullopt; // a fourth piece
        const auto value = decimalValue(piece, std::numeric_limits<std::int32_t>::max());
        if (!value) return std::nullopt;
        result[count++] = static_cast<std::int32_t>(*value);
        if (dot == std::string_view::npos) break;
        // After a trailing dot, as in "1.4.", start equals the size; substr allows that, and the
        // empty piece is then refused.
        start = dot + 1;
    }
    if (count < 2) return std::nullopt;
    return result; // a missing third piece stays 0
}

std::optional<std::int64_t> buildNumber(std::string_view text)
{
    return decimalValue(text, std::numeric_limits<std::int64_t>::max());
}

std::optional<bool> isNewer(const Release& release, std::string_view installedVersion,
                            std::string_view installedBuild)
{
    const auto offered = components(release.version);
    if (!offered) return std::nullopt;
    const auto installed = components(installedVersion);
    if (!installed) return std::nullopt;
    std::optional<std::int64_t> offeredBuild;
    if (release.build) {
        offeredBuild = buildNumber(*release.build);
        if (!offeredBuild) return std::nullopt;
    }
    if (*installed != *offered) return *installed < *offered; // std::array compares lexicographically
    if (!offeredBuild) return false;
    const auto installedNumber = buildNumber(installedBuild);
    // Unlike an unreadable release build, an unreadable installed build means "not newer" rather
    // than "no answer".
    if (!installedNumber) return false;
    return *installedNumber < *offeredBuild;
}

} // namespace tarnwick
