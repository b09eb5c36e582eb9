// The factory presets as the host's program list: list 102 of the root
// unit with its program-change parameter, kept in step with preset loads.

#include <algorithm>
#include <cstddef>
#include <string>

#include "plugin/amp/params/param_conversions.h"
#include "plugin/controller/controller_presets.h"
#include "plugin/controller/interfaces/preset_host.h"
#include "plugin/presets/preset_listing.h"
#include "sdk/vst3/helpers/string_convert.h"
#include "sdk/vst3/helpers/unit.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

void ControllerPresets::buildFactoryProgramList() {
    try {
        factoryPresets = listFactoryPresets(host_.factoryPresetsFolder());
    } catch (...) {
        // Without a readable factory folder the plug-in has no program list.
        factoryPresets.clear();
    }
    if (factoryPresets.empty()) return;

    auto* list = new ProgramList(u"Factory Presets", kProgramParam, kRootUnitId);
    for (const PresetEntry& entry : factoryPresets) {
        String128 name{};
        StringConvert::convertTruncated(entry.category + " - " + entry.name, name, 128);
        list->addProgram(name);
    }
    host_.addHostProgramList(list);

    Parameter* program = list->getParameter();
    ParameterInfo& info = program->getInfo();
    StringConvert::convert("Factory Preset", info.title, 128);
    StringConvert::convert("Preset", info.shortTitle, 128);
    host_.parameterList().addParameter(program);

    host_.addHostUnit(new Unit(u"Root", kRootUnitId, kNoParentUnitId, kProgramParam));
}

void ControllerPresets::selectFactoryProgram(ParamValue value) {
    const int n = static_cast<int>(factoryPresets.size());
    if (n == 0) return;
    const int i = normalizedToIndex(value, n);
    // The host sends the current program again on many occasions; it is
    // not loaded twice.
    if (i == programIndex || i < 0 || i >= n) return;
    programIndex = i;
    const nlohmann::json answer = host_.loadPresetFile(factoryPresets[static_cast<std::size_t>(i)].path);
    const auto ok = answer.find("ok");
    if (ok == answer.end() || *ok != true) programIndex = -1;
}

void ControllerPresets::syncProgramParameter(const std::filesystem::path& file) {
    const int n = static_cast<int>(factoryPresets.size());
    programIndex = -1;
    for (int i = 0; i < n && programIndex < 0; ++i)
        if (sameFile(factoryPresets[static_cast<std::size_t>(i)].path, file)) programIndex = i;
    if (programIndex < 0) return;
    const double value = n < 2 ? 0.0 : static_cast<double>(std::min(programIndex, n - 1)) / (n - 1);
    // Stored only: not routed back here, and the host hears of no edit.
    host_.storeValue(kProgramParam, value);
}

}  // namespace OlvarenVesh
