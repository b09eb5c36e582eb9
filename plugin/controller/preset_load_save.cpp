// Reading a preset file into the plug-in and writing the current sound to
// one, as the preset commands, the program list and MIDI recall use them.

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/controller/controller_presets.h"
#include "plugin/controller/interfaces/preset_host.h"
#include "plugin/core/data_folders.h"
#include "plugin/core/json_limits.h"
#include "plugin/presets/preset_document.h"
#include "plugin/presets/preset_files.h"
#include "plugin/presets/preset_folders.h"
#include "plugin/presets/preset_json.h"
#include "plugin/presets/preset_paths.h"
#include "plugin/presets/preset_sections.h"

namespace OlvarenVesh {

namespace {

// Stamped on every save; the version in the file being replaced is not carried over.
constexpr const char* kPresetWriterVersion = "1.0.0.0";

// The header of a save: what the file being replaced says of its author,
// date and tags survives. Members of another type than text are dropped.
PresetHeader saveHeader(const std::filesystem::path& file, const std::string& name) {
    PresetHeader header;
    header.name = name;
    header.created = todayDate();
    header.version = kPresetWriterVersion;
    std::string text;
    // A new or unreadable file ends here, with today's date and no author or tags; a text that
    // does not parse to an object ends the same way below.
    if (!readFileText(file, text)) return header;
    const nlohmann::json old = parseJsonLimited(text);
    if (!old.is_object()) return header;
    header.author = jsonStringOr(old, "author", {});
    // Keeps the first creation date across later saves; today's date is only the fallback.
    header.created = jsonStringOr(old, "created", header.created);
    if (const auto tags = old.find("tags"); tags != old.end() && tags->is_array())
        for (const nlohmann::json& tag : *tags)
            if (tag.is_string()) header.tags.push_back(tag.get<std::string>());
    return header;
}

}  // namespace

// Reading, parsing and validation all come before applyPresetState, so a file refused by them
// changes neither the sound nor the current preset.
nlohmann::json ControllerPresets::loadPresetFile(const std::filesystem::path& file) {
    // Also reached from MIDI and the host's program change, outside
    // presetCall: nothing may leave it.
    try {
        const std::string fileName = pathToUtf8(file.filename());
        std::string text;
        if (!readFileText(file, text)) return presetError("cannot read " + fileName);
        JsonRefusal refusal = JsonRefusal::none;
        const nlohmann::json document = parseJsonLimited(text, &refusal);
        // Asked before the general check so that a text refused for its depth gets that reason and
        // not the invalid JSON message.
        if (refusal == JsonRefusal::tooDeep) return presetError(fileName + ": " + kJsonTooDeepMessage);
        if (document.is_discarded()) return presetError(fileName + ": not valid JSON");
        std::string invalid;
        if (!validatePresetDocument(document, &invalid)) return presetError(fileName + ": " + invalid);

        const PresetLoad load = readPresetSections(document, capturePresetState(), ampSectionContext());
        std::vector<std::string> notes = load.warnings;
        applyPresetState(load, notes);
        // A document without an amp section leaves the dormant amp and the missing label of the
        // earlier preset in place.
        if (const nlohmann::json& sections = jsonMember(document, "sections");
            sections.is_object() && sections.contains("amp")) {
            dormantAmp = load.keptAmpSection;
            missingAmp = load.missingAmpLabel;
        }

        PresetEntry entry;
        // The user folder is tried first and the factory folder only if that fails. A file in
        // neither still loads, with an empty category and the path as given.
        const bool listed = resolveUserPreset(userPresetsRoot(), file, entry) ||
                            resolveFactoryPreset(host_.factoryPresetsFolder(), file, entry);
        presetName = jsonStringOr(document, "name", {});
        if (presetName.empty()) presetName = pathToUtf8(file.stem());
        presetCategory = listed ? entry.category : std::string();
        presetPath = pathToUtf8(listed ? entry.path : file);
        presetNotes = std::move(notes);
        presetDirtyFlag = false;
        // The sound is captured again after applying, so the reference holds what the plug-in now
        // has rather than what the file says. dormantAmp must be up to date by this point because
        // it goes into the sections.
        presetReference = writePresetSections(capturePresetState(), ampSectionContext(), dormantAmp);
        syncProgramParameter(file);
        return nlohmann::json{{"ok", true}, {"state", presetStateJson()}};
    } catch (const std::exception& e) {
        return presetError(e.what());
    } catch (...) {
        return presetError("cannot load the preset");
    }
}

// The preset members change only after the file is written; a failed write leaves name, path,
// reference and dirty flag as they were.
nlohmann::json ControllerPresets::savePresetFile(const std::filesystem::path& file, const std::string& name) {
    try {
        // Has to run before the write, since author, date and tags come from the file about to be
        // replaced.
        const PresetHeader header = saveHeader(file, name);
        // One capture serves both the file and the reference, so the two cannot differ; it is
        // moved away only once the document has been written.
        nlohmann::json sections = writePresetSections(capturePresetState(), ampSectionContext(), dormantAmp);
        std::string error;
        if (!writePresetFile(file, presetFileText(buildPresetDocument(header, sections)), &error))
            return presetError(error);

        PresetEntry entry;
        // The result is not checked: if the entry has no path, the path given by the caller is
        // used instead.
        resolveUserPreset(userPresetsRoot(), file, entry);
        presetName = name;
        presetCategory = entry.category;
        presetPath = pathToUtf8(entry.path.empty() ? file : entry.path);
        presetReference = std::move(sections);
        presetDirtyFlag = false;
        // -1 stands for no program chosen; the program parameter itself is not changed here.
        programIndex = -1;
        return nlohmann::json{{"ok", true}, {"state", presetStateJson()}};
    } catch (const std::exception& e) {
        return presetError(e.what());
    } catch (...) {
        return presetError("cannot save the preset");
    }
}

}  // namespace OlvarenVesh
