/*
 * Converts between the "sections" object of a preset document and a PresetState. Reading copies a
 * base state into one PresetLoad and hands it from section reader to section reader, each changing
 * its part in place. Writing builds the object from the state alone, except for an amp section
 * kept from an earlier read. Gains, the gate threshold and the release time pass through paired
 * value laws, so documents hold decibels and milliseconds while the state holds normalised values.
 */
#include "plugin/presets/preset_sections.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "plugin/presets/preset_json.h"
#include "plugin/presets/preset_sub_sections.h"
#include "plugin/presets/preset_value_laws.h"

namespace OlvarenVesh {

namespace {

constexpr std::uint32_t kOutputLevel = 900;

double value(const PresetState& state, std::uint32_t id) { return stateValue(state, id, 0.0); }

}  // namespace

// revision is written only on success, so the caller's starting value survives a refusal.
bool presetRevision(const nlohmann::json& document, double& revision) {
    const nlohmann::json& member = jsonMember(document, "revision");
    if (member.is_number()) {
        revision = member.get<double>();
        return true;
    }
    // Some writers store the revision as text ("4"); read it like the number.
    if (!member.is_string()) return false;
    const std::string& text = member.get_ref<const std::string&>();
    double parsed = 0.0;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and stops at the first character it cannot use. "4" ends at
    // the end of the text and is taken, "4x" stops early and is refused, and "inf" parses but
    // fails the finite test.
    const auto result = std::from_chars(text.data(), end, parsed);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed)) return false;
    revision = parsed;
    return true;
}

PresetLoad readPresetSections(const nlohmann::json& document, const PresetState& base,
                              const AmpSectionContext& context) {
    PresetLoad load;
    load.state = base;
    // The two loops below only add. A base with 2 rows and 5 channels gains three rows of 0.5 and
    // three false flags, and rows beyond the channel count stay.
    const std::size_t channels = context.channelInfos.size();
    std::array<float, 12> middle;
    middle.fill(0.5f);
    while (load.state.ampKnobMemory.size() < channels) load.state.ampKnobMemory.push_back(middle);
    while (load.state.usedAmpChannels.size() < channels) load.state.usedAmpChannels.push_back(false);

    double revision = 0.0;
    const bool hasRevision = presetRevision(document, revision);
    const nlohmann::json& sections = jsonMember(document, "sections");

    if (const nlohmann::json& input = jsonMember(sections, "input"); input.is_object())
        readInputSection(input, load, context);
    if (const nlohmann::json& pre = jsonMember(sections, "fx_pre"); pre.is_array())
        readFxSection(pre, 0, 4, load, context);
    if (const nlohmann::json& amp = jsonMember(sections, "amp"); amp.is_object()) readAmpSection(amp, load, context);
    if (const nlohmann::json& cab = jsonMember(sections, "cab"); cab.is_object()) {
        // Casting a double outside the range of int is undefined, so the bound is tested first. A
        // revision of 2.9 becomes 2; one that is absent or too large becomes 1.
        const int cabRevision =
            hasRevision && std::fabs(revision) < 2147483647.0 ? static_cast<int>(std::trunc(revision)) : 1;
        readCabSection(cab, load, context, cabRevision);
    }
    if (const nlohmann::json& post = jsonMember(sections, "fx_post"); post.is_array())
        readFxSection(post, 4, 4, load, context);
    if (const nlohmann::json& output = jsonMember(sections, "output"); output.is_object()) {
        // The fallback is the registered default turned into decibels, not the base's value, so
        // both cases take the same way back to a normalised value.
        const double db = presetNumberOr(output, "gain_db", gainDbFromNormalized(defaultValue(context, kOutputLevel)));
        load.state.values[kOutputLevel] = gainDbToNormalized(db);
    }
    // Without a chain object, a document of revision 2 or above keeps the base's chain; one below
    // 2 or without a revision has it cleared.
    if (const nlohmann::json& chain = jsonMember(sections, "chain"); chain.is_object())
        readChainSection(chain, load, context);
    else if (!hasRevision || revision < 2.0)
        // Older documents had no chain: reading one means an empty chain.
        readChainSection(nlohmann::json::object(), load, context);
    return load;
}

nlohmann::json writePresetSections(const PresetState& state, const AmpSectionContext& context,
                                   const nlohmann::json& keptAmpSection) {
    nlohmann::json sections = nlohmann::json::object();
    sections["input"] = writeInputSection(state);
    sections["fx_pre"] = writeFxSection(state, 0, 4);
    // A null from writeAmpSection leaves the "amp" key out, and reading such a document back does
    // not touch the amp.
    nlohmann::json amp = keptAmpSection.is_object() ? keptAmpSection : writeAmpSection(state, context);
    if (amp.is_object()) sections["amp"] = std::move(amp);
    sections["cab"] = writeCabSection(state);
    sections["fx_post"] = writeFxSection(state, 4, 4);
    sections["output"] = {{"gain_db", round6(gainDbFromNormalized(value(state, kOutputLevel)))}};
    sections["chain"] = writeChainSection(state);
    return sections;
}

// Once the section is present, its missing fields take the registered defaults, not the base's
// values: an input with only "gain_db" sets the gate to its defaults.
void readInputSection(const nlohmann::json& input, PresetLoad& load, const AmpSectionContext& context) {
    auto d = [&](std::uint32_t id) { return defaultValue(context, id); };
    auto& values = load.state.values;
    values[200] = gainDbToNormalized(presetNumberOr(input, "gain_db", gainDbFromNormalized(d(200))));
    const nlohmann::json& gate = jsonMember(input, "gate");
    const nlohmann::json& on = jsonMember(gate, "on");
    // The switch is stored as exactly 0 or 1. Only a JSON boolean decides it; with anything else,
    // the number 1 included, the default is cut at 0.5, so 0.7 gives 1.0.
    values[201] = on.is_boolean() ? (on.get<bool>() ? 1.0 : 0.0) : (d(201) >= 0.5 ? 1.0 : 0.0);
    values[202] = thresholdDbToNormalized(presetNumberOr(gate, "threshold_db", thresholdDbFromNormalized(d(202))));
    values[203] = releaseMsToNormalized(presetNumberOr(gate, "release_ms", releaseMsFromNormalized(d(203))));
}

nlohmann::json writeInputSection(const PresetState& state) {
    // nlohmann::json makes an object of a braced list only while each element is a pair starting
    // with a string; another form would turn the list into an array.
    return {{"gain_db", round6(gainDbFromNormalized(value(state, 200)))},
            {"gate",
             {{"on", value(state, 201) >= 0.5},
              {"release_ms", round6(releaseMsFromNormalized(value(state, 203)))},
              {"threshold_db", round6(thresholdDbFromNormalized(value(state, 202)))}}}};
}

}  // namespace OlvarenVesh
