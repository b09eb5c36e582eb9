// The preset part of the controller's own state: the current preset, its
// reference sections, the dormant amp, the notes and the factory program.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "plugin/amp/params/param_conversions.h"
#include "plugin/controller/controller_presets.h"
#include "plugin/controller/interfaces/preset_host.h"
#include "plugin/core/data_folders.h"
#include "plugin/presets/preset_paths.h"

namespace OlvarenVesh {

namespace {

// Written beside the reference on every save of the state; readState migrates a reference with a
// lower number.
constexpr int kReferenceRevision = 4;

// "category/file" of a factory preset below root; false for any other file
// and for a path that is no valid UTF-8.
bool factoryEntryOf(const std::filesystem::path& root, const std::string& utf8Path, std::string& entry) {
    try {
        PresetEntry found;
        if (!resolveFactoryPreset(root, pathFromUtf8(utf8Path), found)) return false;
        entry = found.category + "/" + pathToUtf8(found.path.filename());
        return true;
    } catch (...) {
        return false;
    }
}

// The saved "factory" text as a file of this installation's factory folder:
// only a plain category/file that exists there. A ".." or an absolute text
// would let a saved state point the current preset anywhere.
bool factoryFileOf(const std::filesystem::path& root, const std::string& text, std::filesystem::path& file) {
    try {
        if (root.empty()) return false;
        const std::filesystem::path relative = pathFromUtf8(text);
        // A rooted text has to be refused before the join, because appending an absolute path with
        // the slash operator replaces root instead of extending it.
        if (relative.empty() || relative.has_root_path()) return false;
        // Whole path parts are compared, so a file name such as "a..b" passes while "Lead/../x" is
        // refused.
        for (const std::filesystem::path& part : relative)
            if (part == "..") return false;
        const std::filesystem::path candidate = root / relative;
        std::error_code ec;
        PresetEntry found;
        if (!std::filesystem::is_regular_file(candidate, ec) || !resolveFactoryPreset(root, candidate, found))
            return false;
        file = candidate;
        return true;
    } catch (...) {
        return false;
    }
}

// Empty for a missing member or one of another type, on which get would throw. find on a value
// that is no object also just reports nothing found.
std::string textMember(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Leaves programIndex as it is. readState overwrites some members only when the document holds
// them and appends to the notes, so leftovers of an earlier state go away only if this runs first.
void ControllerPresets::clearState() {
    presetName.clear();
    presetCategory.clear();
    presetPath.clear();
    presetDirtyFlag = false;
    presetReference = nullptr;
    dormantAmp = nullptr;
    presetNotes.clear();
    missingAmp.clear();
}

void ControllerPresets::writeState(nlohmann::json& doc) {
    nlohmann::json preset = {{"category", presetCategory}, {"name", presetName}, {"path", presetPath}};
    std::string entry;
    // A factory preset is saved twice, as its full path and as category/file. The short form still
    // finds the preset where the factory folder lies elsewhere.
    if (!presetPath.empty() && factoryEntryOf(host_.factoryPresetsFolder(), presetPath, entry))
        preset["factory"] = entry;

    nlohmann::json notes = nlohmann::json::array();
    for (const std::string& line : presetNotes) notes.push_back(line);

    // Stores the host's answer, not presetDirtyFlag alone; readState takes the stored value back
    // into that flag.
    doc["dirty"] = host_.isPresetModified();
    doc["dormant_amp"] = dormantAmp;
    doc["missing"] = missingAmp;
    doc["notes"] = std::move(notes);
    doc["preset"] = std::move(preset);
    doc["program"] = programIndex;
    doc["reference"] = presetReference;
    doc["reference_revision"] = kReferenceRevision;
}

void ControllerPresets::readState(const nlohmann::json& doc) {
    const auto presetIt = doc.find("preset");
    // Anything but an object counts as an empty one, so name, category and path are then cleared
    // rather than kept.
    const nlohmann::json preset =
        presetIt != doc.end() && presetIt->is_object() ? *presetIt : nlohmann::json::object();
    presetName = textMember(preset, "name");
    presetCategory = textMember(preset, "category");
    presetPath = textMember(preset, "path");
    if (const auto factory = preset.find("factory"); factory != preset.end() && factory->is_string()) {
        std::filesystem::path file;
        // If the file is not in this factory folder, the saved path read above stays in place.
        if (factoryFileOf(host_.factoryPresetsFolder(), factory->get<std::string>(), file))
            presetPath = pathToUtf8(file);
    }

    const int count = host_.factoryProgramCount();
    const auto program = doc.find("program");
    bool programTaken = false;
    if (program != doc.end() && program->is_number_integer()) {
        // A negative program is the "none chosen" that writeState writes as
        // -1: taken from 102 instead, the first program would count as
        // chosen and could not be picked.
        if (!program->is_number_unsigned() && program->get<std::int64_t>() < 0) {
            programIndex = -1;
            programTaken = true;
        }
        // Unsigned values are compared as unsigned, with a negative count raised to 0 first; cast
        // directly, it would become a huge limit and let any program through. With a count of 5,
        // program 4 is taken and 5 is not.
        const bool inRange = program->is_number_unsigned()
                                 ? program->get<std::uint64_t>() < static_cast<std::uint64_t>(std::max(count, 0))
                                 : program->get<std::int64_t>() >= 0 && program->get<std::int64_t>() < count;
        if (inRange) {
            const int p = static_cast<int>(program->get<std::int64_t>());
            // The parameter and programIndex are set together so that both name the same program.
            host_.storeValue(kProgramParam, indexToNormalized(p, count));
            programIndex = p;
            programTaken = true;
        }
    }
    // Without a usable saved program the index follows the parameter's current value, or is -1
    // when there are no programs.
    if (!programTaken) programIndex = count < 1 ? -1 : normalizedToIndex(host_.normalizedValue(kProgramParam), count);

    if (const auto reference = doc.find("reference"); reference != doc.end() && reference->is_object()) {
        const auto revisionIt = doc.find("reference_revision");
        // A reference without an integer revision counts as revision 3 and so is migrated.
        int revision = 3;
        if (revisionIt != doc.end() && revisionIt->is_number_integer()) {
            const auto r = revisionIt->get<std::int64_t>();
            // Limits the value before it is narrowed to int: 7 becomes 4 and its reference is
            // taken unchanged, while 2 stays 2 and its reference is migrated.
            revision = r > kReferenceRevision ? kReferenceRevision : (r < INT32_MIN ? INT32_MIN : static_cast<int>(r));
        }
        presetReference =
            revision < kReferenceRevision ? host_.migrateReferenceSections(*reference, revision) : *reference;
    }

    // The missing label is read only together with a dormant amp; without that object both members
    // keep their values.
    if (const auto dormant = doc.find("dormant_amp"); dormant != doc.end() && dormant->is_object()) {
        dormantAmp = *dormant;
        missingAmp = textMember(doc, "missing");
    }

    if (const auto notes = doc.find("notes"); notes != doc.end() && notes->is_array())
        for (const nlohmann::json& line : *notes)
            if (line.is_string()) presetNotes.push_back(line.get<std::string>());

    if (const auto dirty = doc.find("dirty"); dirty != doc.end() && dirty->is_boolean())
        presetDirtyFlag = dirty->get<bool>();
}

}  // namespace OlvarenVesh
