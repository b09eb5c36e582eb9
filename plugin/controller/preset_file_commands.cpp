// "save", "saveAs", "rename" and "delete": the commands that change files of
// the user presets folder. Only files inside that folder are ever written,
// renamed or removed.

#include <filesystem>
#include <string>
#include <system_error>

#include "plugin/controller/controller_presets.h"
#include "plugin/controller/interfaces/preset_host.h"
#include "plugin/core/data_folders.h"
#include "plugin/core/json_limits.h"
#include "plugin/presets/preset_files.h"
#include "plugin/presets/preset_listing.h"
#include "plugin/presets/preset_names.h"
#include "plugin/presets/preset_paths.h"

namespace OlvarenVesh {

namespace fs = std::filesystem;

namespace {

// The user preset a command argument names; false for anything else,
// a text that is no UTF-8 included.
bool userPresetArg(const fs::path& root, const std::string& text, fs::path& file, PresetEntry& entry) {
    if (text.empty()) return false;
    try {
        file = pathFromUtf8(text);
    } catch (...) {
        return false;
    }
    return resolveUserPreset(root, file, entry);
}

nlohmann::json needName() { return nlohmann::json{{"needName", true}, {"ok", false}}; }

}  // namespace

nlohmann::json ControllerPresets::presetSave(const fs::path& root) {
    if (presetPath.empty() || presetName.empty() || isFactoryPreset(presetPath)) return needName();
    // presetPath may come from a restored project or a file loaded from
    // anywhere: a plain save writes only inside the user presets folder.
    fs::path file;
    PresetEntry entry;
    if (!userPresetArg(root, presetPath, file, entry)) return needName();
    return savePresetFile(entry.path, presetName);
}

nlohmann::json ControllerPresets::presetSaveAs(const fs::path& root, const nlohmann::json& args) {
    const std::string name = argString(args, 0);
    std::string category = argString(args, 1);
    if (category.empty()) category = "User";
    const bool overwrite = args.is_array() && args.size() > 2 && args[2].is_boolean() && args[2].get<bool>();
    if (!isValidPresetName(name)) return presetError("Invalid preset name");
    if (!isValidPresetName(category)) return presetError("Invalid category name");
    if (root.empty()) return presetError("No presets folder (Documents not found)");

    const fs::path target = userPresetPath(root, category, name);
    std::error_code ec;
    if (fs::exists(target, ec) && !ec && !overwrite)
        return nlohmann::json{{"exists", true}, {"ok", false}, {"path", pathToUtf8(target)}};
    return savePresetFile(target, name);
}

nlohmann::json ControllerPresets::presetRename(const fs::path& root, const nlohmann::json& args) {
    const std::string oldText = argString(args, 0);
    fs::path file;
    PresetEntry entry;
    if (!userPresetArg(root, oldText, file, entry)) return presetError("Not a preset in the presets folder");
    const std::string newName = argString(args, 1);
    if (!isValidPresetName(newName)) return presetError("Invalid preset name");

    const fs::path target = file.parent_path() / pathFromUtf8(newName + kPresetExtension);
    std::error_code ec;
    // A new name that differs only in letter case names the same file on a
    // case-blind system and passes.
    if (fs::exists(target, ec) && !ec && !sameFile(file, target))
        return presetError("A preset named '" + newName + "' already exists");

    std::string text;
    nlohmann::json document;
    if (readFileText(file, text)) document = parseJsonLimited(text);
    fs::rename(file, target, ec);
    if (ec) return presetError("Cannot rename: " + ec.message());
    if (document.is_object()) {
        document["name"] = newName;
        // The file is renamed already; a failed rewrite keeps its old inner name.
        writePresetFile(target, presetFileText(document));
    }

    const std::string targetText = pathToUtf8(target);
    if (!presetPath.empty() && presetPath == oldText) {
        presetPath = targetText;
        presetName = newName;
    }
    host_.presetFileRenamed(file, target);
    return nlohmann::json{{"ok", true}, {"path", targetText}, {"state", presetStateJson()}};
}

nlohmann::json ControllerPresets::presetDelete(const fs::path& root, const nlohmann::json& args) {
    const std::string text = argString(args, 0);
    fs::path file;
    PresetEntry entry;
    if (!userPresetArg(root, text, file, entry)) return presetError("Not a preset in the presets folder");
    std::error_code ec;
    const bool removed = fs::remove(file, ec);
    if (ec) return presetError("Cannot delete: " + ec.message());
    if (!removed) return presetError("Cannot delete: not found");
    if (!presetPath.empty() && presetPath == text) {
        presetPath.clear();
        presetDirtyFlag = true;
    }
    return nlohmann::json{{"ok", true}, {"state", presetStateJson()}};
}

}  // namespace OlvarenVesh
