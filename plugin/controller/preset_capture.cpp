// The current sound as a preset state, and the context the section readers
// and writers work in.

#include <algorithm>

#include "plugin/amp/params/amp_memory.h"
#include "plugin/controller/controller_chain.h"
#include "plugin/controller/controller_library.h"
#include "plugin/controller/controller_presets.h"
#include "plugin/controller/controller_amp.h"
#include "plugin/controller/interfaces/preset_host.h"
#include "plugin/library/file_ref.h"
#include "plugin/state/state_stream_layout.h"

namespace OlvarenVesh {

// Built anew for each call from the host's present channel list and catalogue, so reading and
// writing sections in one operation use the same sources.
AmpSectionContext ControllerPresets::ampSectionContext() {
    return AmpSectionContext{host_.amp().ampChannelInfos, host_.catalogueModel(), presetDefaults};
}

void ControllerPresets::capturePresetParams(PresetState& state) {
    for (std::int32_t id : stateStreamOrder())
        state.values[static_cast<std::uint32_t>(id)] = host_.normalizedValue(static_cast<ParamID>(id));
}

PresetState ControllerPresets::capturePresetState() {
    PresetState state;
    capturePresetParams(state);

    // The shown channel's knobs live in the parameters; the memory holds
    // the others.
    const int current = host_.currentAmpChannel();
    // The channel list sets the row count for both the knob memory and the used flags. With
    // channel 2 shown, row 2 is read from the live parameters and the other rows from the memory;
    // a current index outside the list takes every row from the memory.
    const std::size_t rows = host_.amp().ampChannelInfos.size();
    const AmpMemory& memory = host_.amp().ampMemory;
    state.ampKnobMemory.resize(rows);
    for (std::size_t i = 0; i < rows; ++i)
        for (int k = 0; k < kAmpKnobs; ++k)
            state.ampKnobMemory[i][static_cast<std::size_t>(k)] =
                static_cast<int>(i) == current
                    ? static_cast<float>(host_.normalizedValue(kFirstAmpKnobParam + static_cast<ParamID>(k)))
                    : slotKnob(memory, static_cast<int>(i), k);
    state.usedAmpChannels = host_.amp().usedChannels;
    // Brings the flags to one per channel: missing ones become false, surplus ones are dropped.
    state.usedAmpChannels.resize(rows, false);

    const ControllerLibrary& library = host_.library();
    const ControllerChain& chain = host_.chain();
    // The copy checks no bounds, so the state must have room for every path the library holds.
    std::copy(library.userIrPaths.begin(), library.userIrPaths.end(), state.userIrPaths.begin());
    // A slot whose file has no identity is stored as null, which keeps the slot positions aligned.
    for (std::size_t j = 0; j < chain.chainSlotFiles.size(); ++j)
        state.captureFiles[j] = fileRefHasIdentity(chain.chainSlotFiles[j]) ? fileRefToJson(chain.chainSlotFiles[j]) : nullptr;
    state.chainOrder.assign(chain.chainOrder.begin(), chain.chainOrder.end());
    return state;
}

}  // namespace OlvarenVesh
