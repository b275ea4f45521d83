#pragma once
// Bounds checked on untrusted JSON before it is parsed, so a hostile file cannot make the
// parser build an arbitrarily deep tree.
#include <cstddef>
#include <string_view>

namespace tarnwick {

// True when no array or object nests deeper than maxDepth (strings are skipped correctly).
bool jsonNestingWithin(std::string_view text, std::size_t maxDepth);

} // namespace tarnwick
