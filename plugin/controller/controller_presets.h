#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/controller/controller_amp.h"
#include "plugin/core/param_table_defs.h"
#include "plugin/presets/preset_entry.h"
#include "plugin/presets/preset_state.h"
#include "sdk/vst3/vst/vst_types.h"

namespace OlvarenVesh {

class PresetHost;

// {"ok": true, "value": value clamped to 0..1 (0 for NaN), "from": from}.
nlohmann::json knobResetResult(double value, const std::string& from);

// Helpers of the preset commands.
nlohmann::json presetError(const std::string& message);
std::string argString(const nlohmann::json& args, std::size_t index);
std::string todayDate();
// Whether two paths name the same existing file; any error counts as no.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Presets on the controller side: the current preset and its reference
// sections, capturing and applying the sound, the page's preset commands,
// the factory presets as the host's program list, and the preset part of
// the controller state (preset_*.cpp, factory_program_list.cpp,
// knob_reset.cpp). Runs on the host's main thread.
class ControllerPresets {
public:
    using ParamID = Steinberg::Vst::ParamID;
    using ParamValue = Steinberg::Vst::ParamValue;

    static constexpr ParamID kProgramParam = kProgramListParam;

    explicit ControllerPresets(PresetHost& host) : host_(host) {}
    ControllerPresets(const ControllerPresets&) = delete;
    ControllerPresets& operator=(const ControllerPresets&) = delete;

    // The page's preset dispatcher; anything thrown becomes an error answer.
    nlohmann::json presetCall(const std::string& fn, const nlohmann::json& args);

    // ---- Capturing and applying (preset_capture.cpp, preset_apply.cpp) ----
    // The reading context of the preset sections; refers to members, so it
    // never outlives the operation it was made for.
    AmpSectionContext ampSectionContext();
    PresetState capturePresetState();
    void capturePresetParams(PresetState& state);
    // One group edit in a fixed order: the processor is told first, then
    // the amp channel, the parameters, the chain and the user IRs.
    void applyPresetState(const PresetLoad& load, std::vector<std::string>& warnings);
    void applyPresetParams(const PresetLoad& load);
    // The amp channel moved: drops the dormant amp unless an apply moved it.
    void ampChannelMoved();
    void applyPresetChain(const PresetState& state, std::vector<std::string>& warnings);
    // A message with an optional "json" attribute.
    void sendPresetMessage(const char* id, const std::string& json);

    // ---- Comparing with the preset and resetting knobs ----
    bool isPresetModified();
    nlohmann::json migrateReferenceSections(const nlohmann::json& reference, int revision);
    double defaultNormalizedValue(ParamID id);
    nlohmann::json knobResetValue(ParamID id);

    // ---- Files and the editor's view of the preset ----
    nlohmann::json loadPresetFile(const std::filesystem::path& file);
    nlohmann::json savePresetFile(const std::filesystem::path& file, const std::string& name);
    nlohmann::json presetStateJson();
    bool isFactoryPreset(const std::string& utf8Path);
    void seedStarterRigsOnce();

    // ---- The factory program list (102) ----
    void buildFactoryProgramList();
    void selectFactoryProgram(ParamValue value);
    void syncProgramParameter(const std::filesystem::path& file);
    int factoryProgramCount() const { return static_cast<int>(factoryPresets.size()); }

    // ---- The preset part of the controller state (preset_controller_state.cpp) ----
    // Forgets the current preset; the program stays.
    void clearState();
    void writeState(nlohmann::json& doc);
    void readState(const nlohmann::json& doc);

    // Factory program list.
    int programIndex = -1;
    bool starterRigsSeeded = false;
    // The factory presets in program order, listed once at initialize.
    std::vector<PresetEntry> factoryPresets;

    // The current preset.
    std::string presetName;
    std::string presetCategory;
    std::string presetPath;
    bool presetDirtyFlag = false;
    nlohmann::json presetReference;  // null: no preset loaded or saved
    nlohmann::json dormantAmp;       // amp section of a package not installed
    std::string missingAmp;
    std::vector<std::string> presetNotes;
    bool applyingPreset = false;
    // Registered defaults as a state, for the section readers' context.
    PresetState presetDefaults;

private:
    static constexpr ParamID kAmpChannelParam = ControllerAmp::kAmpChannelParam;
    static constexpr ParamID kFirstAmpKnobParam = ControllerAmp::kFirstAmpKnobParam;
    static constexpr int kAmpKnobs = ControllerAmp::kAmpKnobs;

    // The commands behind presetCall; each may throw, which presetCall turns
    // into an error (preset_list_commands.cpp, preset_file_commands.cpp).
    nlohmann::json presetFactoryList();
    nlohmann::json presetList(const std::filesystem::path& root);
    nlohmann::json presetStep(const std::filesystem::path& root, const nlohmann::json& args);
    nlohmann::json presetSave(const std::filesystem::path& root);
    nlohmann::json presetSaveAs(const std::filesystem::path& root, const nlohmann::json& args);
    nlohmann::json presetRename(const std::filesystem::path& root, const nlohmann::json& args);
    nlohmann::json presetDelete(const std::filesystem::path& root, const nlohmann::json& args);

    PresetHost& host_;
};

}  // namespace OlvarenVesh
