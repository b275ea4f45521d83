#pragma once
// One pass over untrusted JSON that builds nothing: whether it parses, what its top-level
// "version" member is, and whether it stays within limits on nesting, on the number of keys and
// values and on the length of any string. A tree is built only for text within the limits, so
// no input can make the reader take memory out of proportion to a real settings file.
#include <cstddef>
#include <string_view>

namespace tarnwick {

struct JsonLimits {
    std::size_t maxDepth;      // arrays and objects inside one another
    std::size_t maxElements;   // keys, values, arrays and objects, all counted
    std::size_t maxStringSize; // bytes of any one string or key, as decoded
};

struct JsonSurvey {
    // The top-level object's "version" member, the last one when the key repeats (as a parsed
    // tree keeps it). null counts as missing.
    enum class Version { missing, notAnInteger, one, otherInteger };

    bool wellFormed = false;  // the whole text is one JSON value
    bool topIsObject = false; // and that value is an object
    Version version = Version::missing;
    bool withinLimits = false; // meaningful only for well-formed text
};

JsonSurvey surveyJson(std::string_view text, const JsonLimits& limits);

} // namespace tarnwick
