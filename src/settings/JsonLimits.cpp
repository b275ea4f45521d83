/*
 * Scans JSON through the library's event interface, checking size limits and noting the top-level
 * version without building a tree. The parser calls the handler for each key, value and bracket in
 * text order; keys set a flag that the next value consumes, and brackets move the depth.
 * surveyJson runs the pass and combines the parser's verdict with the handler's notes.
 */
#include "settings/JsonLimits.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

namespace tarnwick {
namespace {

using json = nlohmann::json;

// Counts as it goes and keeps nothing but the depth: the parser hands each string over in one
// buffer that it reuses. Limits exceeded do not stop the pass, so the version of an oversized
// file is still known (a newer file is named as such whatever else it holds).
class Survey final : public nlohmann::json_sax<json> {
public:
    explicit Survey(const JsonLimits& limits) : limits_(limits) {}

    JsonSurvey result;
    bool exceeded = false;

    // Null sets the version back to missing, so a null after an earlier "version": 1 undoes it.
    bool null() override { return value(JsonSurvey::Version::missing); }
    bool boolean(bool) override { return value(JsonSurvey::Version::notAnInteger); }
    bool number_integer(number_integer_t v) override
    {
        return value(v == 1 ? JsonSurvey::Version::one : JsonSurvey::Version::otherInteger);
    }
    bool number_unsigned(number_unsigned_t v) override
    {
        // The library reports non-negative integers here and negative ones through number_integer,
        // so a plain 1 arrives by this path. 1.0 arrives as a float and is not taken for version
        // 1.
        return value(v == 1 ? JsonSurvey::Version::one : JsonSurvey::Version::otherInteger);
    }
    bool number_float(number_float_t, const string_t&) override
    {
        return value(JsonSurvey::Version::notAnInteger);
    }
    bool string(string_t& text) override
    {
        measure(text);
        return value(JsonSurvey::Version::notAnInteger);
    }
    bool binary(binary_t&) override { return value(JsonSurvey::Version::notAnInteger); }

    bool start_object(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }

    bool key(string_t& text) override
    {
        measure(text);
        count();
        // Depth 1 means directly inside the outermost object, so the key in {"a": {"version": 2}}
        // is passed over. Assigning on each key also clears the flag for other names.
        versionNext_ = depth_ == 1 && text == "version";
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        // Returning false ends the pass, and sax_parse then returns false as well.
        return false;
    }

private:
    void count()
    {
        // {"a": 1} counts three: the object, the key and the value.
        if (++elements_ > limits_.maxElements) exceeded = true;
    }
    void measure(const string_t& text)
    {
        if (text.size() > limits_.maxStringSize) exceeded = true;
    }
    bool value(JsonSurvey::Version asVersion)
    {
        count();
        if (versionNext_) result.version = asVersion;
        // The flag serves one value. In {"version": [1]} the array uses it up as notAnInteger, so
        // the 1 inside is not mistaken for the version.
        versionNext_ = false;
        return true;
    }
    bool open(bool object)
    {
        if (depth_ == 0) result.topIsObject = object;
        // The container itself is a value of its parent, so it is recorded before the depth goes
        // up.
        value(JsonSurvey::Version::notAnInteger);
        // The outermost container has depth 1: with maxDepth 1, {} fits and {"a": []} exceeds it.
        if (++depth_ > limits_.maxDepth) exceeded = true;
        return true;
    }
    bool close()
    {
        --depth_;
        return true;
    }

    // Held by reference, so the limits must outlive the Survey; in surveyJson both last for the
    // call.
    const JsonLimits& limits_;
    std::size_t depth_ = 0;
    std::size_t elements_ = 0;
    bool versionNext_ = false;
};

} // namespace

JsonSurvey surveyJson(std::string_view text, const JsonLimits& limits)
{
    Survey survey(limits);
    // Strict means that text after the first complete value makes the parse fail.
    const bool parsed = json::sax_parse(text, &survey, json::input_format_t::json, /*strict=*/true,
                                        /*ignore_comments=*/false);
    JsonSurvey result = survey.result;
    result.wellFormed = parsed;
    result.withinLimits = parsed && !survey.exceeded;
    return result;
}

} // namespace tarnwick
