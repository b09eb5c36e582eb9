/*
 * Gives the section readers and writers tolerant lookups in JSON, text, cabinet names and
 * parameter values. The typed getters all go through jsonMember and return the caller's fallback
 * when a member is missing or has another type, so they do not throw on a wrong type and callers
 * cannot tell the two cases apart. Nothing is converted: the string "1" is not a number here.
 */
#include "plugin/presets/preset_json.h"

#include <algorithm>
#include <cmath>

#include "plugin/cab/packs/cab_catalogue.h"

namespace OlvarenVesh {

namespace {

// Only the bytes a to z change, whatever the locale, so the bytes of multi-byte UTF-8 characters
// stay intact.
std::string upperCased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

const nlohmann::json& jsonMember(const nlohmann::json& value, std::string_view key) {
    // Static, so the returned reference stays valid after the call.
    static const nlohmann::json null;
    if (!value.is_object()) return null;
    const auto it = value.find(key);
    return it == value.end() ? null : *it;
}

std::string jsonStringOr(const nlohmann::json& object, std::string_view key, const std::string& fallback) {
    const nlohmann::json& member = jsonMember(object, key);
    return member.is_string() ? member.get<std::string>() : fallback;
}

double presetNumberOr(const nlohmann::json& object, std::string_view key, double fallback) {
    const nlohmann::json& member = jsonMember(object, key);
    return member.is_number() ? member.get<double>() : fallback;
}

bool jsonBoolOr(const nlohmann::json& object, std::string_view key, bool fallback) {
    const nlohmann::json& member = jsonMember(object, key);
    return member.is_boolean() ? member.get<bool>() : fallback;
}

bool jsonAbsentOrObject(const nlohmann::json& object, std::string_view key) {
    // A value that is not an object has no members, so this answers true; callers must check the
    // container's own type separately.
    if (!object.is_object()) return true;
    const auto it = object.find(key);
    // A member stored as null is present and not an object, so it gives false.
    return it == object.end() || it->is_object();
}

bool jsonAbsentOrArray(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return true;
    const auto it = object.find(key);
    return it == object.end() || it->is_array();
}

std::string channelPartOfId(const std::string& channelId) {
    const auto slash = channelId.find('/');
    // Only the first slash splits: "a/b/c" gives "b/c".
    return slash == std::string::npos ? channelId : channelId.substr(slash + 1);
}

// Without a dot, find returns npos and substr then takes the whole text.
std::string majorVersionText(const std::string& version) { return version.substr(0, version.find('.')); }

std::string lowerCased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

int indexOfTextIgnoringCase(const std::vector<std::string>& texts, std::string_view text) {
    const std::string wanted = lowerCased(text);
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (lowerCased(texts[i]) == wanted) return static_cast<int>(i);
    return -1;
}

int cabCodeByName(const vesh::dsp::CabCatalogue& catalogue, std::string_view name) {
    const std::string wanted = upperCased(name);
    for (const vesh::dsp::CabPackInfo& pack : catalogue.packs)
        if (upperCased(pack.name) == wanted) return pack.code;
    return -1;
}

int cabCodeByName(std::string_view name) { return cabCodeByName(vesh::dsp::defaultCabCatalogue(), name); }

double positionInRange(const std::vector<double>& values, double x) {
    // The negated comparison also rejects a NaN at either end, and it keeps the division below
    // from having a zero divisor.
    if (values.size() < 2 || !(values.front() < values.back())) return 0.0;
    const double t = (x - values.front()) / (values.back() - values.front());
    // Clamping would let NaN through, so it is tested first. In a list from 2 to 10, x = 4 gives 2
    // / 8 = 0.25.
    return std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
}

double defaultValue(const AmpSectionContext& context, std::uint32_t id) {
    // An id without a registered default reads as 0.
    return stateValue(context.defaults, id, 0.0);
}

double stateValue(const PresetState& state, std::uint32_t id, double fallback) {
    const auto it = state.values.find(id);
    return it == state.values.end() ? fallback : it->second;
}

}  // namespace OlvarenVesh
