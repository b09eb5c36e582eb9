/*
 * Tells the host which parameter each MIDI controller drives, and learns new mappings. During a
 * learn, midiControllerAssignment hands out one learn parameter per controller. The controller
 * that moves is then reported by liveMidiControllerInput or through midiProxyChanged, and
 * midiFinishLearn stores the mapping. Outside a learn the assignments come from the map, and
 * midiProxyChanged fires triggers and shows curved knobs. The start and end of a learn must each
 * be followed by kMidiCCAssignmentChanged, or the host goes on using its old assignments.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "plugin/amp/catalogue/amp_catalogue_access.h"
#include "plugin/amp/params/amp_param_model.h"
#include "plugin/controller/midi_amp_targets.h"
#include "plugin/controller/controller_midi.h"
#include "plugin/controller/interfaces/midi_host.h"
#include "plugin/midi/midi_map_json.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

tresult ControllerMidi::midiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                 ParamID& id) {
    if (busIndex != 0 || channel < 0 || channel > 15) return kResultFalse;
    const int number = midiControllerNumber;
    if (midiLearning && isLearnableMidiController(number)) {
        // The offset is the controller number, so controller 7 gets kMidiFirstLearnParam + 7 and
        // midiProxyChanged gets the 7 back by subtraction.
        id = kMidiFirstLearnParam + static_cast<ParamID>(number);
        return kResultTrue;
    }
    MidiMapping mapping;
    // The host counts channels from 0 and the map from 1, so the host's channel 0 is looked up as
    // 1.
    if (!midiMapStore().findBySource(number, channel + 1, mapping)) return kResultFalse;
    const ParamID host = mapping.hostParam();
    if (host == kNoParamId || !host_.parameterObject(host)) return kResultFalse;
    // A curve proxy makes sense only for a continuous parameter. If the target is no longer one,
    // the controller is assigned straight to it.
    if (host >= kMidiFirstCurveProxy && host < kMidiFirstCurveProxy + kMidiCurveSlotCount &&
        !isCurveableParameter(mapping.param)) {
        if (!host_.parameterObject(mapping.param)) return kResultFalse;
        id = mapping.param;
        return kResultTrue;
    }
    id = host;
    return kResultTrue;
}

tresult ControllerMidi::liveMidiControllerInput(int32 busIndex, CtrlNumber midiCC) {
    // Noted before any test: the call itself shows that the host reports live controllers, whether
    // or not a learn is running.
    midiHostLearn = true;
    if (!midiLearning || busIndex != 0 || !isLearnableMidiController(midiCC)) return kResultFalse;
    midiFinishLearn(midiCC, "host");
    return kResultTrue;
}

// Only continuous parameters that the host may automate qualify. The program, the amp channel and
// the plug-in's MIDI parameters are ruled out by id.
bool ControllerMidi::isCurveableParameter(ParamID id) {
    if (id == kProgramParam || id == kAmpChannelParam || (id >= kFirstMidiParam && id <= kLastMidiParam))
        return false;
    const Parameter* parameter = host_.parameterObject(id);
    if (!parameter) return false;
    const ParameterInfo& info = parameter->getInfo();
    return (info.flags & ParameterInfo::kCanAutomate) != 0 && (info.flags & ParameterInfo::kIsReadOnly) == 0 &&
           info.stepCount == 0;
}

nlohmann::json ControllerMidi::midiLearnRecord(bool ok, const std::string& error, const char* how,
                                                      const MidiMapping& mapping) {
    // The map allocates action numbers and curve slots when it stores the
    // mapping; the record shows what was asked for.
    MidiMapping asked = mapping;
    asked.action = 0;
    asked.proxy = 0;
    return nlohmann::json{{"error", error},
                          {"how", how},
                          {"mapping", midiMappingToJson(asked)},
                          {"ok", ok},
                          {"seq", ++midiSequence},
                          {"source", midiSourceText(mapping.source)},
                          {"title", midiTargetTitle(mapping)}};
}

void ControllerMidi::midiFinishLearn(int number, const char* how) {
    // One movement can be reported in more than one way. The first report ends the learn and later
    // ones stop here.
    if (!midiLearning || !isLearnableMidiController(number)) return;
    midiLearning = false;
    MidiMapping mapping = midiLearnTarget;
    // A learned controller listens on every channel.
    mapping.source = MidiSource{number, 0};
    std::string error;
    const bool ok = commitMidiEdit(
        [&](midi::Map& map, std::string* text) { return map.assign(mapping.source, mapping, text); }, &error);
    midiLastLearn = midiLearnRecord(ok, error, how, mapping);
    // Also sent when the map refused the mapping, because the learn is over and the host must drop
    // the learn parameters.
    host_.restartHost(kMidiCCAssignmentChanged);
}

void ControllerMidi::midiProxyChanged(ParamID id, ParamValue value) {
    const double v = std::clamp(static_cast<double>(value), 0.0, 1.0);
    if (const int trigger = midiTriggerOfFiredId(id); trigger >= 0) {
        // The value is a running count in 64ths, not a level: 0.25 is 16, and 1.0 wraps to 0. A
        // trigger fires when its count differs from the last one, so a repeated value does
        // nothing.
        const int32 count = static_cast<int32>(std::lround(v * 64.0) % 64);
        int32& last = midiTriggerCounts[static_cast<std::size_t>(trigger)];
        if (count == last) return;
        last = count;
        fireMidiAction(trigger);
        return;
    }
    if (id == kMidiLearnSeenParam) {
        // Codes are sent plus one, so 0 means nothing was seen. A value of 15/512 gives code 14,
        // which is controller 7; code 15 is controller 7 again with the other bit.
        const int32 code = static_cast<int32>(std::lround(v * 512.0)) - 1;
        if (code < 0 || code == midiLearnSeenCode) return;
        midiLearnSeenCode = code;
        // Twice the controller number plus a bit that flips on every probe.
        midiFinishLearn(code / 2, "probe");
        return;
    }
    if (id >= kMidiFirstCurveValue && id < kMidiFirstCurveValue + kMidiCurveSlotCount) {
        const int32 target = midiCurveTargets[id - kMidiFirstCurveValue];
        // Shown only: the processor already moved the knob, so no edit goes
        // to the host and the controller's own routing does not run.
        if (target >= 0 && host_.parameterObject(static_cast<ParamID>(target)))
            host_.storeValue(static_cast<ParamID>(target), v);
        return;
    }
    if (id >= kMidiFirstLearnParam && id <= kLastMidiParam)
        midiFinishLearn(static_cast<int>(id - kMidiFirstLearnParam), "probe");
}

// Returns false without bothering the host when no learn is running.
bool ControllerMidi::cancelMidiLearn() {
    if (!midiLearning) return false;
    midiLearning = false;
    host_.restartHost(kMidiCCAssignmentChanged);
    return true;
}

std::string ControllerMidi::midiTargetTitle(const MidiMapping& mapping) {
    switch (mapping.kind) {
        case MidiTargetKind::param: {
            const std::string title = paramTitle(mapping.param);
            // A parameter that does not exist here is titled by its id, so the mapping can still
            // be recognised.
            return title.empty() ? "Param " + std::to_string(mapping.param) + " (not in this version)" : title;
        }
        case MidiTargetKind::toggle: {
            const std::string title = paramTitle(mapping.param);
            return (title.empty() ? "Param " + std::to_string(mapping.param) : title) + " (toggle)";
        }
        case MidiTargetKind::recall: return "Preset Recall " + std::to_string(mapping.slot);
        case MidiTargetKind::next: return "Next Preset";
        case MidiTargetKind::previous: return "Previous Preset";
        case MidiTargetKind::channel: {
            const int c = ampChannelIndex(mapping.id);
            if (c < 0) return mapping.id + " (not installed)";
            return ampChannels()[static_cast<std::size_t>(c)].displayName;
        }
        case MidiTargetKind::amp: {
            const AmpParamModel& model = host_.midiAmpModel();
            const int g = ampGroupIndex(model, mapping.id);
            if (g < 0) return mapping.id + " (amp, not installed)";
            return model.groups[static_cast<std::size_t>(g)].label + " (amp)";
        }
    }
    // Reached only for a kind outside the cases above, which has no title.
    return {};
}

}  // namespace OlvarenVesh
