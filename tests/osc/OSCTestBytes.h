/*
 * Turns test literals into bytes: hexBytes pairs up hex digits, textBytes takes characters as they
 * are.
 */
#pragma once
// Byte vectors written as hexadecimal text ("2F 61 00 00"), so expected packets read like a dump.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::test {

inline std::vector<std::uint8_t> hexBytes(std::string_view hex)
{
    std::vector<std::uint8_t> out;
    // -1 means no digit is waiting, since 0 is itself a digit.
    int high = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            // For "2F", high is 2 and v is 15, giving 47.
            out.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    // A last digit without a partner is dropped: "2F 6" gives only 2F.
    return out;
}

inline std::vector<std::uint8_t> textBytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

} // namespace tarnwick::test
