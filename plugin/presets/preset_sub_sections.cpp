/*
 * Provides the fx, amp, cab and chain functions that the section frame calls. The writers answer
 * fixed values whatever the state, and only the chain reader changes the load.
 */
#include "plugin/presets/preset_sub_sections.h"

namespace OlvarenVesh {

void readFxSection(const nlohmann::json&, int, int, PresetLoad&, const AmpSectionContext&) {}

nlohmann::json writeFxSection(const PresetState&, int, int) { return nlohmann::json::array(); }

void readAmpSection(const nlohmann::json&, PresetLoad&, const AmpSectionContext&) {}

nlohmann::json writeAmpSection(const PresetState&, const AmpSectionContext&) { return nullptr; }

void readCabSection(const nlohmann::json&, PresetLoad&, const AmpSectionContext&, int) {}

nlohmann::json writeCabSection(const PresetState&) { return nlohmann::json::object(); }

void readChainSection(const nlohmann::json&, PresetLoad& load, const AmpSectionContext&) {
    // The slots are a fixed array, so they are emptied to null rather than removed.
    for (nlohmann::json& file : load.state.captureFiles) file = nullptr;
    load.state.chainOrder.clear();
    load.chainRead = true;
}

nlohmann::json writeChainSection(const PresetState&) { return nlohmann::json::object(); }

}  // namespace OlvarenVesh
