#pragma once
// Names for the rows of a table test (TEST_P over ValuesIn(rows)): each row runs as a test of its
// own, so one row can be run alone (--gtest_filter='*/Its_name') and a failing row hides none of
// the others. A row's name is made from its description: letters and digits kept, every other run
// of characters one underscore. Descriptions must differ (gtest refuses two rows of one name).
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace tarnwick::test {

inline std::string rowIdentifier(std::string_view description)
{
    std::string name;
    bool gap = false;
    for (const unsigned char c : description) {
        if (std::isalnum(c)) {
            if (gap && !name.empty()) name += '_';
            name += char(c);
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? std::string("unnamed") : name;
}

// The name generator for INSTANTIATE_TEST_SUITE_P: `describe(row)` gives the row's description.
//   INSTANTIATE_TEST_SUITE_P(Rows, SomeTable, ::testing::ValuesIn(rows),
//                            test::namedRows([](const Row& r) { return r.name; }));
template <class Describe> auto namedRows(Describe describe)
{
    return [describe](const auto& info) { return rowIdentifier(describe(info.param)); };
}

} // namespace tarnwick::test
