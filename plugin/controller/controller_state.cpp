// The controller's own state: the current preset, its reference sections,
// the used amp channels, the factory program and the editor size. The sound
// itself travels in the processor's stream.

#include <filesystem>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "plugin/amp/params/param_conversions.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/controller/ui_size_registry.h"
#include "plugin/core/data_folders.h"
#include "plugin/core/json_limits.h"
#include "plugin/core/vst_boundary.h"
#include "plugin/presets/preset_paths.h"
#include "sdk/vst3/helpers/bstreamer.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr int32 kControllerStateMagic = ('O' << 24) | ('V' << 16) | ('R' << 8) | 'G';
constexpr int32 kControllerStateVersion = 2;
constexpr int32 kMaxControllerJson = 8388608;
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
        if (relative.empty() || relative.has_root_path()) return false;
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

std::string textMember(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

tresult PLUGIN_API OlvarenVeshController::getState(IBStream* state) {
    return guardedCall([&]() -> tresult {
        if (!state) return kResultFalse;
        IBStreamer out(state, kLittleEndian);
        out.writeInt32(kControllerStateMagic);
        out.writeInt32(kControllerStateVersion);

        nlohmann::json used = nlohmann::json::array();
        for (std::size_t i = 0; i < usedChannels.size() && i < ampChannelInfos.size(); ++i)
            if (usedChannels[i]) used.push_back(ampChannelInfos[i].channelId);

        nlohmann::json preset = {{"category", presetCategory}, {"name", presetName}, {"path", presetPath}};
        std::string entry;
        if (!presetPath.empty() && factoryEntryOf(factoryPresetsFolder(), presetPath, entry))
            preset["factory"] = entry;

        nlohmann::json notes = nlohmann::json::array();
        for (const std::string& line : presetNotes) notes.push_back(line);

        // nlohmann's object keeps its keys sorted, which gives the written order.
        nlohmann::json doc = nlohmann::json::object();
        doc["dirty"] = isPresetModified();
        doc["dormant_amp"] = dormantAmp;
        doc["missing"] = missingAmp;
        doc["notes"] = std::move(notes);
        doc["preset"] = std::move(preset);
        doc["program"] = programIndex;
        doc["reference"] = presetReference;
        doc["reference_revision"] = kReferenceRevision;
        doc["ui"] = UiSize::settingsToJson(UiSize::settingsFor(this));
        doc["used_channels"] = std::move(used);

        std::string text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // The two sections come from a preset file, which may be larger than
        // the reader takes; without them the rest of the state still loads.
        if (text.size() > static_cast<std::size_t>(kMaxControllerJson)) {
            doc["dormant_amp"] = nullptr;
            doc["reference"] = nullptr;
            text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
        out.writeInt32(static_cast<int32>(text.size()));
        if (!text.empty()) out.writeRaw(text.data(), static_cast<TSize>(text.size()));
        return kResultOk;
    });
}

tresult PLUGIN_API OlvarenVeshController::setState(IBStream* state) {
    return guardedCall([&]() -> tresult {
        if (!state) return kResultFalse;
        IBStreamer in(state, kLittleEndian);
        int32 magic = 0;
        int32 version = 0;
        if (!in.readInt32(magic) || magic != kControllerStateMagic) return kResultFalse;
        if (!in.readInt32(version)) return kResultFalse;

        presetName.clear();
        presetCategory.clear();
        presetPath.clear();
        presetDirtyFlag = false;
        presetReference = nullptr;
        dormantAmp = nullptr;
        presetNotes.clear();
        missingAmp.clear();
        if (version < 2) return kResultOk;

        int32 length = 0;
        if (!in.readInt32(length) || length < 1 || length > kMaxControllerJson) return kResultOk;
        std::string text(static_cast<std::size_t>(length), '\0');
        if (in.readRaw(text.data(), length) != length) return kResultOk;
        const nlohmann::json doc = parseJsonLimited(text);
        if (!doc.is_object()) return kResultOk;

        if (const auto ui = doc.find("ui"); ui != doc.end()) {
            UiSize::Settings settings;
            if (UiSize::settingsFromJson(*ui, settings)) UiSize::restoreSettings(this, settings);
        }

        const auto presetIt = doc.find("preset");
        const nlohmann::json preset =
            presetIt != doc.end() && presetIt->is_object() ? *presetIt : nlohmann::json::object();
        presetName = textMember(preset, "name");
        presetCategory = textMember(preset, "category");
        presetPath = textMember(preset, "path");
        if (const auto factory = preset.find("factory"); factory != preset.end() && factory->is_string()) {
            std::filesystem::path file;
            if (factoryFileOf(factoryPresetsFolder(), factory->get<std::string>(), file)) presetPath = pathToUtf8(file);
        }

        const int count = factoryProgramCount();
        const auto program = doc.find("program");
        bool programTaken = false;
        if (program != doc.end() && program->is_number_integer()) {
            // A negative program is the "none chosen" that getState writes as -1:
            // taken from 102 instead, the first program would count as
            // chosen and could not be picked.
            if (!program->is_number_unsigned() && program->get<std::int64_t>() < 0) {
                programIndex = -1;
                programTaken = true;
            }
            const bool inRange = program->is_number_unsigned()
                                     ? program->get<std::uint64_t>() < static_cast<std::uint64_t>(std::max(count, 0))
                                     : program->get<std::int64_t>() >= 0 && program->get<std::int64_t>() < count;
            if (inRange) {
                const int p = static_cast<int>(program->get<std::int64_t>());
                EditController::setParamNormalized(kProgramParam, indexToNormalized(p, count));
                programIndex = p;
                programTaken = true;
            }
        }
        if (!programTaken) programIndex = count < 1 ? -1 : normalizedToIndex(getParamNormalized(kProgramParam), count);

        if (const auto reference = doc.find("reference"); reference != doc.end() && reference->is_object()) {
            const auto revisionIt = doc.find("reference_revision");
            int revision = 3;
            if (revisionIt != doc.end() && revisionIt->is_number_integer()) {
                const auto r = revisionIt->get<std::int64_t>();
                revision = r > kReferenceRevision ? kReferenceRevision : (r < INT32_MIN ? INT32_MIN : static_cast<int>(r));
            }
            presetReference = revision < kReferenceRevision ? migrateReferenceSections(*reference, revision) : *reference;
        }

        if (const auto dormant = doc.find("dormant_amp"); dormant != doc.end() && dormant->is_object()) {
            dormantAmp = *dormant;
            missingAmp = textMember(doc, "missing");
        }

        if (const auto notes = doc.find("notes"); notes != doc.end() && notes->is_array())
            for (const nlohmann::json& line : *notes)
                if (line.is_string()) presetNotes.push_back(line.get<std::string>());

        if (const auto dirty = doc.find("dirty"); dirty != doc.end() && dirty->is_boolean())
            presetDirtyFlag = dirty->get<bool>();

        if (const auto used = doc.find("used_channels"); used != doc.end() && used->is_array()) {
            usedChannels.assign(ampChannelInfos.size(), false);
            for (const nlohmann::json& id : *used) {
                if (!id.is_string()) continue;
                const std::string& text = id.get_ref<const std::string&>();
                for (std::size_t i = 0; i < ampChannelInfos.size(); ++i)
                    if (ampChannelInfos[i].channelId == text) {
                        markChannelUsed(static_cast<int>(i));
                        break;
                    }
            }
            markChannelUsed(rememberedAmpChannel);
        }
        return kResultOk;
    });
}

}  // namespace OlvarenVesh
