#pragma once
// A release as the release endpoint describes it, and the strict decoder of that answer.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarnwick {

struct Release {
    std::string version;
    std::optional<std::string> build;
    std::string downloadUrl;

    // Larger answers are refused before parsing: a real release object is a few hundred bytes.
    static constexpr std::size_t maxEncodedSize = 64 * 1024;

    enum class DecodeError {
        tooLarge,
        notJSON,
        notAnObject,
        badVersion,     // "version" missing or not a string
        badBuild,       // "build" present and neither a string nor null
        badDownloadUrl, // "downloadUrl" missing, not a string, or not an absolute URL
    };
    using Decoded = std::variant<Release, DecodeError>;

    // One JSON object with the keys above; every other key is ignored. Returns the whole
    // release or the first reason it was refused, never a partial value.
    static Decoded decode(std::string_view bytes);

    // "2.1" or "2.1 (build 40)": how the notices name a release.
    std::string label() const;
    // What a dismissal remembers: version + "/" + build, the build empty when there is none.
    std::string dismissalText() const;

    friend bool operator==(const Release&, const Release&) = default;
};

const char* describe(Release::DecodeError error);

// An absolute URL in the sense the decoder needs: a scheme (a letter, then letters, digits,
// "+", "-" or "."), a colon, and a non-empty rest of printable ASCII without spaces.
bool isAbsoluteURL(std::string_view text);

} // namespace tarnwick
