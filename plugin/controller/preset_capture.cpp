// The current sound as a preset state, and the context the section readers
// and writers work in.

#include <algorithm>

#include "plugin/amp/params/amp_memory.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/library/file_ref.h"
#include "plugin/state/state_stream_layout.h"

namespace OlvarenVesh {

AmpSectionContext OlvarenVeshController::ampSectionContext() {
    return AmpSectionContext{ampChannelInfos, catalogueModel(), presetDefaults};
}

void OlvarenVeshController::capturePresetParams(PresetState& state) {
    for (std::int32_t id : stateStreamOrder())
        state.values[static_cast<std::uint32_t>(id)] = getParamNormalized(static_cast<ParamID>(id));
}

PresetState OlvarenVeshController::capturePresetState() {
    PresetState state;
    capturePresetParams(state);

    // The shown channel's knobs live in the parameters; the memory holds
    // the others.
    const int current = currentAmpChannel();
    const std::size_t rows = ampChannelInfos.size();
    state.ampKnobMemory.resize(rows);
    for (std::size_t i = 0; i < rows; ++i)
        for (int k = 0; k < kAmpKnobs; ++k)
            state.ampKnobMemory[i][static_cast<std::size_t>(k)] =
                static_cast<int>(i) == current
                    ? static_cast<float>(getParamNormalized(kFirstAmpKnobParam + static_cast<ParamID>(k)))
                    : slotKnob(ampMemory, static_cast<int>(i), k);
    state.usedAmpChannels = usedChannels;
    state.usedAmpChannels.resize(rows, false);

    std::copy(library_.userIrPaths.begin(), library_.userIrPaths.end(), state.userIrPaths.begin());
    for (std::size_t j = 0; j < chain_.chainSlotFiles.size(); ++j)
        state.captureFiles[j] = fileRefHasIdentity(chain_.chainSlotFiles[j]) ? fileRefToJson(chain_.chainSlotFiles[j]) : nullptr;
    state.chainOrder.assign(chain_.chainOrder.begin(), chain_.chainOrder.end());
    return state;
}

}  // namespace OlvarenVesh
