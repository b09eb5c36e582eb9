/*
 * Carries out what a MIDI trigger asks for: recalling a preset, stepping through presets, toggling
 * a parameter, or selecting an amp or channel. fireMidiAction picks the case by trigger number
 * from a snapshot of the map and leaves a record of the outcome in midiLastFired. Mapped actions
 * go on to applyMidiAction, which passes parameter changes to the host as complete edits. Recall
 * slots hold references to preset files, so midiPresetRenamed rewrites them when a file moves.
 */
#include <string>

#include "plugin/amp/catalogue/amp_catalogue_access.h"
#include "plugin/amp/params/amp_memory.h"
#include "plugin/amp/params/amp_param_model.h"
#include "plugin/controller/midi_amp_targets.h"
#include "plugin/controller/controller_midi.h"
#include "plugin/controller/interfaces/midi_host.h"
#include "plugin/midi/midi_map_json.h"
#include "plugin/midi/recall_paths.h"
#include "plugin/midi/recall_preset_folders.h"
#include "plugin/midi/recall_reference.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr ParamID kAmpBypassParam = 327;

// The error_code form makes an unreadable path count as no file instead of throwing.
bool isRegularFile(const std::filesystem::path& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

int ampGroupIndex(const AmpParamModel& model, const std::string& ampId) { return model.groupIndexByKey(ampId); }

int ampGroupIndex(const std::string& ampId) { return ampGroupIndex(ampParamModel(), ampId); }

// Low triggers are recall slots, 16 steps forward and 17 steps back. Action triggers carry their
// action number plus 17, so trigger 20 looks for action 3. When no mapping has that action, the
// record keeps neither "ok" nor "error".
void ControllerMidi::fireMidiAction(int trigger) {
    const midi::Map map = midiMapStore().snapshot();
    nlohmann::json record{{"seq", ++midiSequence}, {"title", midiTriggerTitle(trigger)}, {"trigger", trigger}};
    // The loader's and the "step" command's answers, as the record shows them.
    const auto copyResult = [&](const nlohmann::json& result) {
        // A missing or non-boolean "ok" counts as failure. The preset name is read after the call,
        // so it is the one current by then.
        const auto ok = result.find("ok");
        record["ok"] = ok != result.end() && ok->is_boolean() && ok->get<bool>();
        if (const auto error = result.find("error"); error != result.end()) record["error"] = *error;
        record["preset"] = host_.currentPresetName();
    };
    if (trigger >= 0 && trigger < kMidiRecallSlotCount) {
        const std::string& reference = map.recall[static_cast<std::size_t>(trigger)];
        const std::filesystem::path path = resolveRecallPreset(reference);
        // Tested before the file so that an unassigned slot is not reported as a missing preset.
        if (reference.empty())
            record["error"] = "no preset assigned";
        else if (!isRegularFile(path))
            record["error"] = "preset not found: " + reference;
        else
            copyResult(host_.loadPresetFile(path));
    } else if (trigger == 16 || trigger == 17) {
        const nlohmann::json result = host_.presetCall("step", nlohmann::json::array({trigger == 16 ? 1 : -1}));
        // An answer that is no object becomes an empty one, which is recorded as not ok.
        copyResult(result.is_object() ? result : nlohmann::json::object());
    } else if (trigger >= kMidiFirstActionTrigger && trigger < kMidiTriggerCount) {
        if (const MidiMapping* found = map.findByAction(trigger - 17)) {
            const MidiMapping mapping = *found;
            applyMidiAction(mapping);
            record["ok"] = true;
            record["action"] = midiTargetToJson(mapping);
        }
    }
    midiLastFired = std::move(record);
}

void ControllerMidi::applyMidiAction(const MidiMapping& mapping) {
    // Through the controller's own routing, so the channel hooks run.
    const auto hostEdit = [this](ParamID id, ParamValue value) {
        // The host expects each change between a begin and an end of the edit. The value is set
        // here first, so the controller already holds it when the host hears of it.
        host_.beginHostEdit(id);
        host_.setRoutedValue(id, value);
        host_.performHostEdit(id, value);
        host_.endHostEdit(id);
    };
    // Skipped when the bypass is already off, so the host gets no edit that changes nothing.
    const auto releaseBypass = [&] {
        if (host_.parameterObject(kAmpBypassParam) && host_.normalizedValue(kAmpBypassParam) >= 0.5)
            hostEdit(kAmpBypassParam, 0.0);
    };
    switch (mapping.kind) {
        case MidiTargetKind::toggle:
            // A reading of 0.5 or more counts as on: 0.7 goes to 0.0 and 0.2 to 1.0.
            if (host_.parameterObject(mapping.param))
                hostEdit(mapping.param, host_.normalizedValue(mapping.param) >= 0.5 ? 0.0 : 1.0);
            return;
        case MidiTargetKind::channel: {
            const int c = ampChannelIndex(mapping.id);
            // Leaving before the bypass is released keeps an uninstalled channel from changing
            // anything.
            if (c < 0) return;
            releaseBypass();
            host_.selectAmpChannel(c);
            return;
        }
        case MidiTargetKind::amp: {
            const AmpParamModel& model = host_.midiAmpModel();
            const int g = ampGroupIndex(model, mapping.id);
            if (g < 0) return;
            int c = lastSlotOfGroup(host_.ampChannelMemory(), g);
            // The remembered slot is used only if it really lies in this group; otherwise the
            // group's first slot is taken.
            if (model.groupOfSlot(c) != g) c = model.firstSlotOfGroup(g);
            releaseBypass();
            host_.selectAmpChannel(c);
            return;
        }
        default: return;
    }
}

// Both paths are turned into references relative to the user presets folder, and slots equal to
// the old one take the new one. The emptiness test keeps unassigned slots from matching when the
// old reference is itself empty.
void ControllerMidi::midiPresetRenamed(const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::filesystem::path root = recallUserPresetsRoot();
    const std::string a = relativeUnder(root, from);
    const std::string b = relativeUnder(root, to);
    commitMidiEdit(
        [&](midi::Map& map, std::string*) {
            for (std::string& reference : map.recall)
                if (!reference.empty() && reference == a) reference = b;
            // The store writes only when the content really changed.
            return true;
        },
        nullptr);
}

}  // namespace OlvarenVesh
