/*
 * Converts between trigger indexes and the proxy and report ids, and builds the titles shown for
 * them. Both id ranges skip two numbers before the first action, so each conversion has two
 * branches.
 */
#include "plugin/midi/midi_proxy_ids.h"

#include "plugin/midi/midi_mapping.h"

namespace OlvarenVesh {

using Steinberg::Vst::ParamID;

ParamID midiTriggerProxyId(int trigger) {
    // Trigger 17 gives 2017 and trigger 18 gives 2020. MidiMapping::hostParam derives the same ids
    // from its own constants, so the two must change together.
    return static_cast<ParamID>(trigger < kMidiFirstActionTrigger ? 2000 + trigger : 2002 + trigger);
}

ParamID midiFiredId(int trigger) {
    return static_cast<ParamID>(trigger < kMidiFirstActionTrigger ? 2100 + trigger : 2102 + trigger);
}

int midiTriggerOfFiredId(ParamID id) {
    // Ids 2118 and 2119 fall in the gap and give -1, while 2120 gives trigger 18.
    if (id >= 2100 && id <= 2117) return static_cast<int>(id - 2100);
    if (id >= 2120 && id <= 2151) return static_cast<int>(id - 2102);
    return -1;
}

bool isLearnableMidiController(int number) {
    return (number >= 0 && number <= 119) || number == kMidiAftertouch || number == kMidiPitchBend;
}

std::string midiTriggerTitle(int trigger) {
    if (trigger <= 15) return "Preset Recall " + std::to_string(trigger + 1);
    if (trigger == 16) return "Next Preset";
    if (trigger == 17) return "Previous Preset";
    return "MIDI Action " + std::to_string(trigger - 17);
}

std::string midiLearnTitle(int number) {
    if (number == kMidiAftertouch) return "MIDI Learn Aftertouch";
    if (number == kMidiPitchBend) return "MIDI Learn Pitch Bend";
    return "MIDI Learn CC " + std::to_string(number);
}

}  // namespace OlvarenVesh
