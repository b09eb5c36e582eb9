#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/presets/preset_state.h"

namespace OlvarenVesh {

// The five selector values of one microphone: position, mic, offset,
// distance, preamp.
using CabSelectorSet = std::array<double, 5>;

// The "cab" section: cabinet switch, two microphone blocks, room, low and
// high cut and mix. Microphone blocks name the pack and the recording
// (position, mic, preamp, offset and distance in inches) rather than
// selector values, so a preset survives a pack whose grid changed; blocks of
// revisions below 4 hold the older four-value selection. Missing low cut,
// high cut, mix and user IR paths keep what the state held; every other
// missing value takes its default.
void readCabSection(const nlohmann::json& cab, PresetLoad& load, const AmpSectionContext& context, int revision);

// One microphone block (0 "mic1", 1 "mic2"); null reads as all defaults.
void readCabMic(const nlohmann::json& block, int mic, PresetLoad& load, const AmpSectionContext& context,
                int revision);

// The selection of a block below revision 4 over the code's legacy grid.
void readLegacyCabSelection(const nlohmann::json& block, int code, const std::string& label,
                            const std::string& packName, CabSelectorSet& selectors, PresetLoad& load);

// Reads one named option of a block into a selector value, warning about a
// name the option list lacks.
struct CabSelectorReader {
    const nlohmann::json& block;
    PresetLoad& load;
    std::string label;     // "Mic 1" or "Mic 2"
    std::string packName;  // catalogue name of the microphone's pack

    void readCabSelector(std::string_view key, const std::vector<std::string>& options, double& value) const;
};

nlohmann::json writeCabSection(const PresetState& state);
nlohmann::json writeCabMic(const PresetState& state, int mic);

}  // namespace OlvarenVesh
