// Any bytes: a whole document or one of the two errors, never a crash. A decoded document
// must encode and decode back to itself. The pass that builds nothing (the version probe and the
// limits) must read the text exactly as the parsed tree does.
#include "settings/JsonLimits.h"
#include "settings/SettingsDocument.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace {

using tarnwick::JsonSurvey;
using json = nlohmann::json;

JsonSurvey::Version versionOf(const json& root)
{
    const auto it = root.find("version");
    if (it == root.end() || it->is_null()) return JsonSurvey::Version::missing;
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>() == 1 ? JsonSurvey::Version::one : JsonSurvey::Version::otherInteger;
    if (it->is_number_integer())
        return it->get<std::int64_t>() == 1 ? JsonSurvey::Version::one : JsonSurvey::Version::otherInteger;
    return JsonSurvey::Version::notAnInteger;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto survey = tarnwick::surveyJson(text, {32, 250'000, 256 * 1024});
    const json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (survey.wellFormed == root.is_discarded()) std::abort();
    if (survey.wellFormed && survey.topIsObject != root.is_object()) std::abort();
    if (survey.wellFormed && root.is_object() && survey.version != versionOf(root)) std::abort();

    const auto result = tarnwick::SettingsDocument::decode(std::span<const std::uint8_t>(data, size));
    if (const auto* document = std::get_if<tarnwick::SettingsDocument>(&result)) {
        const auto again = tarnwick::SettingsDocument::decode(document->encode());
        const auto* reread = std::get_if<tarnwick::SettingsDocument>(&again);
        if (!reread || !(*reread == *document)) std::abort();
    }
    return 0;
}
