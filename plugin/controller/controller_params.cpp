#include "plugin/amp/catalogue/amp_catalogue_access.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/core/vst_boundary.h"
#include "plugin/processor/param_table.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

tresult PLUGIN_API OlvarenVeshController::setParamNormalized(ParamID tag, ParamValue value) {
    return guardedCall([&]() -> tresult {
        // The value is stored first, so each hook reads it back from the
        // parameter object.
        const tresult stored = EditControllerEx1::setParamNormalized(tag, value);
        if (stored != kResultOk) return stored;
        if (tag >= kFirstMidiParam && tag <= kLastMidiParam)
            midiProxyChanged(tag, value);
        else if (tag == kAmpChannelParam)
            applyAmpChannelChange();
        else if (tag == kProgramParam)
            selectFactoryProgram(value);
        return stored;
    });
}

int OlvarenVeshController::currentAmpChannel() {
    return ampChannelFromValue(static_cast<float>(getParamNormalized(kAmpChannelParam)),
                               static_cast<std::int32_t>(catalogueChannels().size()));
}

void OlvarenVeshController::markChannelUsed(int channel) {
    if (channel >= 0 && static_cast<std::size_t>(channel) < usedChannels.size())
        usedChannels[static_cast<std::size_t>(channel)] = true;
}

}  // namespace OlvarenVesh
