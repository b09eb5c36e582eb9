/*
 * Registers the MIDI parameters with the host and later retitles the action and curve ones to name
 * what they are mapped to. Titles come from a snapshot of the shared MIDI map and from the current
 * titles of the target parameters. Each new title is compared with a cached copy, so the host is
 * told only when one has changed. Registration has to come first, because a title counts as
 * written once it is cached, whether or not its parameter was found.
 */
#include <string>

#include "plugin/controller/controller_midi.h"
#include "plugin/controller/interfaces/midi_host.h"
#include "sdk/vst3/helpers/string_convert.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// A step count of 1 makes a two-state parameter and 0 a continuous one; both start at 0.0 without
// units.
void addMidiParameter(ParameterContainer& parameters, ParamID id, const std::string& title, int32 stepCount,
                      int32 flags) {
    const std::u16string text = StringConvert::convert(title);
    parameters.addParameter(text.c_str(), nullptr, stepCount, 0.0, flags, static_cast<int32>(id));
}

// The host's lists show only what fits the info's title field: a longer
// title leaves the old one in place.
bool writeTitle(Parameter* parameter, const std::string& title) {
    if (!parameter) return false;
    return StringConvert::convert(title, parameter->getInfo().title, 128);
}

}  // namespace

void ControllerMidi::addMidiParameters() {
    for (int t = 0; t < kMidiTriggerCount; ++t)
        addMidiParameter(host_.parameterList(), midiTriggerProxyId(t), midiTriggerTitle(t), 1, ParameterInfo::kCanAutomate);
    for (int t = 0; t < kMidiTriggerCount; ++t)
        addMidiParameter(host_.parameterList(), midiFiredId(t), midiTriggerTitle(t) + " Fired", 0, ParameterInfo::kIsReadOnly);
    addMidiParameter(host_.parameterList(), kMidiLearnSeenParam, "MIDI Learn Seen", 0, ParameterInfo::kIsReadOnly);
    // The controller number is the offset of the id, so controllers that cannot be learned leave
    // gaps: controller 7, if learnable, has id kMidiFirstLearnParam + 7 whatever the others do.
    for (int c = 0; c <= kMidiPitchBend; ++c)
        if (isLearnableMidiController(c))
            addMidiParameter(host_.parameterList(), kMidiFirstLearnParam + static_cast<ParamID>(c), midiLearnTitle(c), 0, 0);
    // -1 marks a curve slot without a target parameter.
    midiCurveTargets.fill(-1);
    // Slots count from 1, hence the - 1 that gives slot 1 the first id of each range.
    for (int n = 1; n <= kMidiCurveSlotCount; ++n) {
        addMidiParameter(host_.parameterList(), kMidiFirstCurveProxy - 1 + static_cast<ParamID>(n),
                         "MIDI Curve " + std::to_string(n), 0, ParameterInfo::kCanAutomate);
        addMidiParameter(host_.parameterList(), kMidiFirstCurveValue - 1 + static_cast<ParamID>(n),
                         "MIDI Curve " + std::to_string(n) + " Value", 0, ParameterInfo::kIsReadOnly);
    }
}

std::string ControllerMidi::paramTitle(ParamID id) {
    const Parameter* parameter = host_.parameterObject(id);
    if (!parameter) return {};
    return StringConvert::toUtf8(parameter->getInfo().title, 128);
}

void ControllerMidi::retitleMidiParameters(bool announce) {
    const midi::Map map = midiMapStore().snapshot();
    bool changed = false;
    for (int i = 1; i <= kMidiActionCount; ++i) {
        std::string title = "MIDI Action " + std::to_string(i);
        // An unmapped action, or one mapped to another kind, keeps the plain numbered title.
        if (const MidiMapping* mapping = map.findByAction(i)) {
            if (mapping->kind == MidiTargetKind::toggle)
                title = "MIDI Toggle: " + paramTitle(mapping->param);
            else if (mapping->kind == MidiTargetKind::channel || mapping->kind == MidiTargetKind::amp)
                title = "MIDI Select: " + midiTargetTitle(*mapping);
        }
        std::string& cached = midiActionTitles[static_cast<std::size_t>(i - 1)];
        if (title == cached) continue;
        cached = title;
        // Action 1 has id 2019 + 1 = 2020.
        writeTitle(host_.parameterObject(2019 + static_cast<ParamID>(i)), title);
        changed = true;
    }
    for (int j = 1; j <= kMidiCurveSlotCount; ++j) {
        std::string title = "MIDI Curve " + std::to_string(j);
        if (const MidiMapping* mapping = map.findByCurveSlot(j);
            mapping && mapping->kind == MidiTargetKind::param && mapping->hasCurve()) {
            // Without a readable target name the numbered title stays, rather than a prefix with
            // nothing after it.
            const std::string knob = paramTitle(mapping->param);
            if (!knob.empty()) title = "MIDI Curve: " + knob;
        }
        std::string& cached = midiCurveTitles[static_cast<std::size_t>(j - 1)];
        if (title == cached) continue;
        cached = title;
        writeTitle(host_.parameterObject(kMidiFirstCurveProxy - 1 + static_cast<ParamID>(j)), title);
        changed = true;
    }
    if (changed && announce) host_.restartHost(kParamTitlesChanged);
}

}  // namespace OlvarenVesh
