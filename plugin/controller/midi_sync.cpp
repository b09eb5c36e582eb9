/*
 * Keeps the listed controllers in step with the shared MIDI map. An edit goes to the store first;
 * then the controllers compare the store's generation with the one they last saw and, if it moved,
 * retitle their parameters, send the processor a fresh curve table and, when announcing, have the
 * host read the CC assignments anew. The list holds plain pointers, so midiDetach has to run
 * before a controller is destroyed.
 */
#include <string>

#include "plugin/controller/midi_controller_list.h"
#include "plugin/controller/controller_midi.h"
#include "plugin/controller/interfaces/midi_host.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

void ControllerMidi::midiAttach() {
    addToMidiControllerList(this);
    midiMapStore().refresh();
    // Before the host has read any title: nothing to announce.
    syncMidiParameters(false);
}

void ControllerMidi::midiDetach() {
    midiLearning = false;
    removeFromMidiControllerList(this);
}

bool ControllerMidi::commitMidiEdit(const MidiMapStore::EditFunction& edit, std::string* error) {
    if (!midiMapStore().edit(edit, error)) return false;
    // A host may tear an instance down inside another one's restartComponent
    // or sendMessage: each controller of the copy is checked again just
    // before it is reached, and no lock is held while it runs.
    for (ControllerMidi* controller : copyMidiControllerList())
        if (isInMidiControllerList(controller)) controller->syncMidiParameters(true);
    return true;
}

void ControllerMidi::syncMidiParameters(bool announce) {
    // Read before the map snapshots are taken: an edit that lands in between shows as a newer
    // generation at the next sync.
    const std::uint64_t generation = midiMapStore().generation();
    if (generation == midiGenerationSeen) return;
    // Stored before the calls out, so a nested sync for the same generation returns at once.
    midiGenerationSeen = generation;
    retitleMidiParameters(announce);
    host_.sendMidiCurves();
    if (announce) host_.restartHost(kMidiCCAssignmentChanged);
}

void ControllerMidi::sendMidiCurves() {
    const midi::Map map = midiMapStore().snapshot();
    midiCurveTargets.fill(-1);
    // Sent even when it stays empty, so that removing the last curve reaches the processor too.
    nlohmann::json table = nlohmann::json::array();
    for (const MidiMapping& mapping : map.mappings) {
        if (mapping.kind != MidiTargetKind::param || !mapping.hasCurve()) continue;
        // Slots count from 1: slot 1 fills entry 0 below, and 0 is refused.
        if (mapping.proxy < 1 || mapping.proxy > kMidiCurveSlotCount) continue;
        if (!isCurveableParameter(mapping.param)) continue;
        midiCurveTargets[static_cast<std::size_t>(mapping.proxy - 1)] = static_cast<int32>(mapping.param);
        table.push_back({{"curve", mapping.response.curve},
                         {"max", mapping.response.max},
                         {"min", mapping.response.min},
                         {"param", mapping.param},
                         {"proxy", mapping.proxy},
                         {"shape", mapping.response.shape}});
    }
    // With replace, invalid UTF-8 becomes a substitute character; the default handler would throw.
    const std::string text = table.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    IPtr<IMessage> message = host_.newMessage();
    if (!message) return;
    message->setMessageID("VeshMidiCurves");
    IAttributeList* attributes = message->getAttributes();
    if (!attributes) return;
    attributes->setBinary("json", text.data(), static_cast<uint32>(text.size()));
    host_.sendToProcessor(message);
}

}  // namespace OlvarenVesh
