#pragma once
// Closed enumerations with text raw values: the raw text is both the persisted form and the
// label shown. Each enumeration specialises EnumCases with its cases in declaration order;
// reading a text accepts exact, case-sensitive matches only.
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tarnwick {

template <class E> struct EnumCases; // static constexpr std::array<std::pair<E, std::string_view>, N> list;

template <class E> constexpr std::string_view rawText(E value)
{
    for (const auto& [c, text] : EnumCases<E>::list)
        if (c == value) return text;
    return {};
}

template <class E> constexpr std::optional<E> fromRawText(std::string_view text)
{
    for (const auto& [c, t] : EnumCases<E>::list)
        if (t == text) return c;
    return std::nullopt;
}

template <class E> constexpr auto allCases()
{
    constexpr auto& list = EnumCases<E>::list;
    std::array<E, list.size()> cases{};
    for (std::size_t i = 0; i < list.size(); ++i)
        cases[i] = list[i].first;
    return cases;
}

} // namespace tarnwick
