/*
 * Tells the host that no MIDI controller is assigned and sends the processor an empty curve table.
 * cancelMidiLearn ends a learn and has the host ask for its assignments again, while midiDetach
 * just clears the flag.
 */
#include <string>

#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/core/vst_boundary.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

tresult PLUGIN_API OlvarenVeshController::getMidiControllerAssignment(int32, int16, CtrlNumber, ParamID&) {
    // No MIDI controller is mapped onto a parameter yet.
    return kResultFalse;
}

tresult PLUGIN_API OlvarenVeshController::onLiveMIDIControllerInput(int32, int16, CtrlNumber) {
    return kResultFalse;
}

void OlvarenVeshController::addMidiParameters() {
    midiCurveTargets.fill(-1);
}

void OlvarenVeshController::midiDetach() {
    midiLearning = false;
}

bool OlvarenVeshController::cancelMidiLearn() {
    // Returning early spares the host a needless reassignment notice.
    if (!midiLearning) return false;
    midiLearning = false;
    if (componentHandler) componentHandler->restartComponent(kMidiCCAssignmentChanged);
    return true;
}

// Call after connect, as the message needs a peer.
void OlvarenVeshController::sendMidiCurves() {
    // No mapping has a shaped response yet: the table is empty.
    midiCurveTargets.fill(-1);
    const std::string table = "[]";
    IPtr<IMessage> message = owned(allocateMessage());
    if (!message) return;
    message->setMessageID("VeshMidiCurves");
    IAttributeList* attributes = message->getAttributes();
    if (!attributes) return;
    // The size excludes the terminating null, so "[]" travels as two bytes.
    attributes->setBinary("json", table.data(), static_cast<uint32>(table.size()));
    sendMessage(message);
}

}  // namespace OlvarenVesh
