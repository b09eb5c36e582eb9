// The preset dispatcher of the editor and the VeshPreset message, with the
// small helpers its functions share.

#include <cstdint>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "plugin/controller/controller_presets.h"
#include "plugin/controller/interfaces/preset_host.h"
#include "plugin/core/data_folders.h"
#include "plugin/presets/preset_folders.h"
#include "plugin/presets/preset_sections.h"

namespace OlvarenVesh {

namespace {

// The largest signed 32-bit value; a larger id is refused before the cast to ParamID could cut it
// down to some other parameter.
constexpr std::uint64_t kLargestParamId = 2147483647u;

nlohmann::json knobReset(ControllerPresets& presets, const nlohmann::json& args) {
    if (!args.is_array() || args.empty() || !args[0].is_number_integer()) return presetError("no parameter given");
    const nlohmann::json& first = args[0];
    // A negative id wraps to a huge unsigned value, -1 to 18446744073709551615, so the single
    // upper check below refuses it too. Unsigned numbers are read as such because a large one
    // would not fit the signed type.
    const std::uint64_t id = first.is_number_unsigned() ? first.get<std::uint64_t>()
                                                         : static_cast<std::uint64_t>(first.get<std::int64_t>());
    if (id > kLargestParamId) return presetError("not a live parameter");
    return presets.knobResetValue(static_cast<ControllerPresets::ParamID>(id));
}

}  // namespace

nlohmann::json presetError(const std::string& message) {
    return nlohmann::json{{"error", message}, {"ok", false}};
}

// A missing argument, one of another type and an empty text all come back empty, so callers cannot
// tell them apart and treat each as not given.
std::string argString(const nlohmann::json& args, std::size_t index) {
    if (!args.is_array() || index >= args.size() || !args[index].is_string()) return {};
    return args[index].get<std::string>();
}

std::string todayDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return {};
    // The result is ten characters long, well within the buffer; strftime returns the length
    // without the terminating zero.
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return std::string(text, n);
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    // With an error code, equivalent does not throw for a missing file, so presetStep can compare
    // its whole ring even when one entry has vanished.
    std::error_code ec;
    const bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

nlohmann::json ControllerPresets::presetCall(const std::string& fn, const nlohmann::json& args) {
    // The listings pass filesystem errors on, and paths from outside may not
    // be UTF-8: every such failure becomes an answer here.
    try {
        const std::filesystem::path root = userPresetsRoot();
        if (fn == "state") return presetStateJson();
        // Answers the sections as they are now without touching presetReference or the dirty flag,
        // unlike a save.
        if (fn == "capture") return writePresetSections(capturePresetState(), ampSectionContext(), dormantAmp);
        if (fn == "knobReset") return knobReset(*this, args);
        // Runs before the folder is listed or written by these four functions; the other names do
        // not trigger it here.
        if (fn == "list" || fn == "step" || fn == "save" || fn == "saveAs") seedStarterRigsOnce();
        if (fn == "factory") return presetFactoryList();
        if (fn == "list") return presetList(root);
        if (fn == "load") {
            const std::string path = argString(args, 0);
            if (path.empty()) return presetError("no preset given");
            return host_.loadPresetFile(pathFromUtf8(path));
        }
        if (fn == "step") return presetStep(root, args);
        if (fn == "save") return presetSave(root);
        if (fn == "saveAs") return presetSaveAs(root, args);
        if (fn == "rename") return presetRename(root, args);
        if (fn == "delete") return presetDelete(root, args);
        return presetError("unknown preset function '" + fn + "'");
    } catch (const std::filesystem::filesystem_error& e) {
        // This handler must stand before the one for std::exception, its base class, which would
        // otherwise catch the error first. It answers the bare system message, while what() may
        // also contain the paths.
        return presetError(e.code().message());
    } catch (const std::exception& e) {
        return presetError(e.what());
    } catch (...) {
        return presetError("unexpected failure");
    }
}

}  // namespace OlvarenVesh
