/*
 * Checks, builds, upgrades and compares whole preset documents as JSON. Validation works from the
 * envelope inwards and stops at the first failure, so later checks can rely on the types
 * established by earlier ones. Upgrading sends old microphone blocks through the cabinet reader
 * into a temporary state and back out through the writer, which leaves a single place for each
 * format rule. Comparison walks two trees together and allows a tolerance only between numbers.
 */
#include "plugin/presets/preset_document.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "plugin/presets/cab_section.h"
#include "plugin/presets/preset_json.h"

namespace OlvarenVesh {

namespace {

// Returns false so that a check can report and leave in one statement; with a null error the
// message is dropped.
bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Tells a member stored as null from a missing one, which jsonMember cannot, so a null "name" is
// refused while an absent one passes.
bool present(const nlohmann::json& object, const char* key) { return object.is_object() && object.contains(key); }

bool validateFxSection(const nlohmann::json& sections, const char* key, std::string* error) {
    if (!jsonAbsentOrArray(sections, key)) return fail(error, std::string("section '") + key + "' must be an array");
    // For an absent section jsonMember gives null, over which the loop runs zero times.
    for (const nlohmann::json& slot : jsonMember(sections, key))
        if (!slot.is_object() || !jsonMember(slot, "type").is_string())
            return fail(error, std::string(key) + ": every slot needs a 'type'");
    return true;
}

bool validateAmpSection(const nlohmann::json& amp, std::string* error) {
    if (!jsonMember(amp, "channel").is_string()) return fail(error, "amp: 'channel' must be a string");
    // Either id is enough; the check fails only when neither is a string.
    if (!jsonMember(amp, "package_id").is_string() && !jsonMember(amp, "amp_id").is_string())
        return fail(error, "amp: needs 'package_id' (or 'amp_id' for a legacy model)");
    for (const char* key : {"knobs", "switches", "per_channel"})
        if (!jsonAbsentOrObject(amp, key)) return fail(error, std::string("amp: '") + key + "' must be an object");
    return true;
}

}  // namespace

bool validatePresetDocument(const nlohmann::json& document, std::string* error) {
    if (!document.is_object()) return fail(error, "not a JSON object");
    // A missing or non-string schema reads as "" and fails here as well.
    if (jsonStringOr(document, "schema", "") != kPresetSchema) return fail(error, "not a vesh.preset/1 file");
    if (present(document, "name") && !document["name"].is_string()) return fail(error, "'name' must be a string");
    if (!jsonAbsentOrArray(document, "tags")) return fail(error, "'tags' must be an array");
    const nlohmann::json& sections = jsonMember(document, "sections");
    if (!sections.is_object()) return fail(error, "no 'sections' object");

    for (const char* key : {"input", "amp", "cab", "output"})
        if (!jsonAbsentOrObject(sections, key))
            return fail(error, std::string("section '") + key + "' must be an object");
    for (const char* key : {"fx_pre", "fx_post"})
        if (!validateFxSection(sections, key, error)) return false;
    // Indexing a const object requires the key to exist, so present() has to come first. The loop
    // above has already made sure that the member is an object.
    if (present(sections, "amp") && !validateAmpSection(sections["amp"], error)) return false;
    if (present(sections, "cab")) {
        for (const char* key : {"mic1", "mic2", "room"})
            if (!jsonAbsentOrObject(sections["cab"], key))
                return fail(error, std::string("cab: '") + key + "' must be an object");
    }
    return true;
}

nlohmann::json buildPresetDocument(const PresetHeader& header, const nlohmann::json& sections) {
    nlohmann::json document = nlohmann::json::object();
    document["schema"] = kPresetSchema;
    document["revision"] = kPresetRevision;
    document["name"] = header.name;
    if (!header.author.empty()) document["author"] = header.author;
    // Name and tags are written even when empty; an empty tag list becomes [].
    document["tags"] = header.tags;
    if (!header.created.empty()) document["created"] = header.created;
    if (!header.version.empty()) document["vesh_version"] = header.version;
    document["sections"] = sections;
    return document;
}

nlohmann::json migrateCabMicSections(const nlohmann::json& sections, int revision, const AmpSectionContext& context) {
    if (revision >= kPresetRevision || !sections.is_object() || !jsonMember(sections, "cab").is_object())
        return sections;
    nlohmann::json migrated = sections;
    nlohmann::json& cab = migrated["cab"];
    const std::array<const char*, 2> blocks = {"mic1", "mic2"};
    for (int mic = 0; mic < 2; ++mic) {
        const char* key = blocks[static_cast<std::size_t>(mic)];
        if (!jsonMember(cab, key).is_object()) continue;
        const std::string pack = jsonStringOr(cab[key], "pack", "");
        // Only a named pack that the catalogue lacks stops the rewrite; a block without a pack
        // name is still converted.
        if (!pack.empty() && cabCodeByName(pack) < 0) continue;
        // Each microphone gets a fresh load filled with the defaults, so values read for "mic1"
        // cannot leak into "mic2".
        PresetLoad load;
        load.state.values = context.defaults.values;
        readCabMic(cab[key], mic, load, context, revision);
        cab[key] = writeCabMic(load.state, mic);
    }
    return migrated;
}

bool jsonNearlyEqual(const nlohmann::json& a, const nlohmann::json& b, double tolerance) {
    // Numbers are compared before the types are, so an integer 1 matches 1.0. With tolerance 0.01,
    // 200 and 201 match, because 1 <= 0.01 * 201; 0 and 0.02 do not, because the limit there is
    // 0.01.
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>();
        const double y = b.get<double>();
        return std::fabs(x - y) <= tolerance * std::max({1.0, std::fabs(x), std::fabs(y)});
    }
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        // With equal sizes, finding each key of a in b proves that b has no extra keys.
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !jsonNearlyEqual(it.value(), *other, tolerance)) return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!jsonNearlyEqual(a[i], b[i], tolerance)) return false;
        return true;
    }
    // Strings, booleans and nulls have to match exactly.
    return a == b;
}

}  // namespace OlvarenVesh
