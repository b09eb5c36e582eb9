/*
 * Connects the controller's feature members to the host and to shared data. Host requests go
 * through the component handlers, catalogue and folder questions are passed to shared functions,
 * and the host's MIDI calls are handed to midi_ inside guardedCall.
 */
#include "plugin/amp/catalogue/amp_catalogue_access.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/core/vst_boundary.h"
#include "plugin/presets/preset_folders.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Without a component handler the notice is dropped, not kept for later.
void OlvarenVeshController::restartHost(int32 flags) {
    if (componentHandler) componentHandler->restartComponent(flags);
}

// owned takes over the reference that allocateMessage returns, without adding another.
IPtr<IMessage> OlvarenVeshController::newMessage() { return owned(allocateMessage()); }

const AmpParamModel& OlvarenVeshController::midiAmpModel() { return ampParamModel(); }

const std::vector<AmpChannel>& OlvarenVeshController::catalogueChannels() const { return ampChannels(); }

const AmpParamModel& OlvarenVeshController::catalogueModel() const { return ampParamModel(); }

// A package missing from a preset takes precedence over one missing from the restored state.
std::string OlvarenVeshController::missingAmpPackage() const {
    return presets_.missingAmp.empty() ? amp_.stateMissingPackage : presets_.missingAmp;
}

bool OlvarenVeshController::hasAmpChannels() { return !ampChannels().empty(); }

// True means a group was really opened, so a caller should finish one only then.
bool OlvarenVeshController::beginGroupEdit() { return componentHandler2 && startGroupEdit() == kResultOk; }

std::filesystem::path OlvarenVeshController::factoryPresetsFolder() { return factoryPresetsRoot(); }

tresult PLUGIN_API OlvarenVeshController::getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                                      CtrlNumber midiControllerNumber, ParamID& id) {
    return guardedCall(
        [&]() -> tresult { return midi_.midiControllerAssignment(busIndex, channel, midiControllerNumber, id); });
}

// The MIDI channel is dropped here: midi_ sees the bus and the controller number.
tresult PLUGIN_API OlvarenVeshController::onLiveMIDIControllerInput(int32 busIndex, int16, CtrlNumber midiCC) {
    return guardedCall([&]() -> tresult { return midi_.liveMidiControllerInput(busIndex, midiCC); });
}

}  // namespace OlvarenVesh
