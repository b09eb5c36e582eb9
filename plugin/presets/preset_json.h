#pragma once

// Small pure helpers every preset section reader and writer uses.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/presets/preset_state.h"

namespace vesh::dsp {
struct CabCatalogue;
}

namespace OlvarenVesh {

// The member when value is an object holding key, else one shared null, so
// lookups chain through missing members.
const nlohmann::json& jsonMember(const nlohmann::json& value, std::string_view key);
std::string jsonStringOr(const nlohmann::json& object, std::string_view key, const std::string& fallback);
double presetNumberOr(const nlohmann::json& object, std::string_view key, double fallback);
bool jsonBoolOr(const nlohmann::json& object, std::string_view key, bool fallback);
// True when the member is absent or of that type.
bool jsonAbsentOrObject(const nlohmann::json& object, std::string_view key);
bool jsonAbsentOrArray(const nlohmann::json& object, std::string_view key);

// The text after the first '/', the whole text without one.
std::string channelPartOfId(const std::string& channelId);
// The text before the first '.', the whole text without one.
std::string majorVersionText(const std::string& version);
// ASCII A-Z lowered byte by byte.
std::string lowerCased(std::string_view text);
// First entry equal to text when both are lowered; -1 for none.
int indexOfTextIgnoringCase(const std::vector<std::string>& texts, std::string_view text);
// Code of the first pack whose name equals text, ASCII case ignored; -1
// for none. The one-argument form searches the default catalogue.
int cabCodeByName(const vesh::dsp::CabCatalogue& catalogue, std::string_view name);
int cabCodeByName(std::string_view name);
// Where x lies between the first and last entry of an ascending list,
// clamped to 0..1; 0 for fewer than two entries or an empty span.
double positionInRange(const std::vector<double>& values, double x);

double defaultValue(const AmpSectionContext& context, std::uint32_t id);
double stateValue(const PresetState& state, std::uint32_t id, double fallback);
constexpr std::uint32_t fxParamId(int slot, int j) { return static_cast<std::uint32_t>(1000 + 16 * slot + j); }
constexpr std::uint32_t captureParamId(int slot, int j) { return static_cast<std::uint32_t>(500 + 16 * slot + j); }

}  // namespace OlvarenVesh
