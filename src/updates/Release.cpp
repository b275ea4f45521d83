/*
 * Turns the bytes of a release answer into a checked value, or into the first reason to refuse it.
 * Decoding goes from cheap to specific: size, JSON syntax, object shape, then version, build and
 * download address, the last also passing the URL check. A decoded release then yields one text
 * for display and another for remembering a dismissal, while an error is turned into a fixed
 * phrase.
 */
#include "updates/Release.h"

#include <nlohmann/json.hpp>

namespace tarnwick {

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool isAbsoluteURL(std::string_view text)
{
    const std::size_t colon = text.find(':');
    // Refuses "abc", ":abc" and "abc:". Past this line the text has at least three characters, so
    // reading the first one is within bounds.
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
    if (!isAsciiLetter(text[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes of a UTF-8 sequence are 0x80 or more and fail here, so a non-ASCII address passes
        // only in an encoded form.
        if (c <= 0x20 || c >= 0x7f) return false;
    }
    return true;
}

Release::Decoded Release::decode(std::string_view bytes)
{
    if (bytes.size() > maxEncodedSize) return DecodeError::tooLarge;
    // No exceptions: a parse failure comes back as a discarded value.
    const nlohmann::json document = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded()) return DecodeError::notJSON;
    if (!document.is_object()) return DecodeError::notAnObject;

    Release release;
    const auto version = document.find("version");
    if (version == document.end() || !version->is_string()) return DecodeError::badVersion;
    release.version = version->get<std::string>();

    const auto build = document.find("build");
    // A missing key and a null both leave the build unset; an empty string counts as a build.
    if (build != document.end() && !build->is_null()) {
        if (!build->is_string()) return DecodeError::badBuild;
        release.build = build->get<std::string>();
    }

    const auto url = document.find("downloadUrl");
    if (url == document.end() || !url->is_string()) return DecodeError::badDownloadUrl;
    release.downloadUrl = url->get<std::string>();
    // Checked after the assignment, yet a refusal returns only the error and the filled-in release
    // is dropped.
    if (!isAbsoluteURL(release.downloadUrl)) return DecodeError::badDownloadUrl;
    return release;
}

std::string Release::label() const
{
    if (!build) return version;
    return version + " (build " + *build + ")";
}

std::string Release::dismissalText() const
{
    return version + "/" + build.value_or(std::string());
}

const char* describe(Release::DecodeError error)
{
    switch (error) {
    case Release::DecodeError::tooLarge:
        return "the release answer is too large";
    case Release::DecodeError::notJSON:
        return "the release answer is not JSON";
    case Release::DecodeError::notAnObject:
        return "the release answer is not a JSON object";
    case Release::DecodeError::badVersion:
        return "the release has no version text";
    case Release::DecodeError::badBuild:
        return "the release build is not text";
    case Release::DecodeError::badDownloadUrl:
        return "the release has no absolute download address";
    }
    // Reached only by a value outside the enum, as each case above returns.
    return "the release answer is invalid";
}

} // namespace tarnwick
