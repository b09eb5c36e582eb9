// The processor's state as the controller reads it: the parameter values
// and the capture chain. The processor restores itself from the same bytes,
// so nothing is sent back and the host is told of no edit.

#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/controller/processor_state_reader.h"
#include "plugin/core/vst_boundary.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

void setToDefault(EditController& controller, ParamID id) {
    if (Parameter* p = controller.getParameterObject(id)) p->setNormalized(p->getInfo().defaultNormalizedValue);
}

}  // namespace

tresult PLUGIN_API OlvarenVeshController::setComponentState(IBStream* state) {
    return guardedCall([&]() -> tresult {
        ProcessorStateHead head;
        if (!readProcessorStateHead(state, head)) return kResultFalse;
        const int v = head.version < 1 ? 1 : (head.version > 9 ? 9 : head.version);

        // What older versions lack starts at its default; values present win.
        if (v <= 6)
            for (ParamID id = kAmpSourceParam; id <= 326; ++id) setToDefault(*this, id);
        if (v <= 7) {
            setToDefault(*this, kAmpBypassParam);
            for (int s = 0; s < kChainSlots; ++s)
                for (int j = 0; j < kChainSlotParams; ++j)
                    setToDefault(*this, kFirstChainSlotParam + kChainSlotParamStride * s + j);
        }
        readProcessorStateValues(state, processorStateValueCount(v), [&](int id, float value) {
            EditControllerEx1::setParamNormalized(static_cast<ParamID>(id), value);
        });
        const nlohmann::json tail = readProcessorStateTail(state, v);

        restoreChainState(v, tail);
        refreshChainLatency();
        return kResultOk;
    });
}

}  // namespace OlvarenVesh
