/*
 * Stores a parameter value through the base class, then runs the side effect tied to its id: MIDI,
 * amp channel, factory program or latency report.
 */
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/core/vst_boundary.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

tresult PLUGIN_API OlvarenVeshController::setParamNormalized(ParamID tag, ParamValue value) {
    return guardedCall([&]() -> tresult {
        // The value is stored first, so each hook reads it back from the
        // parameter object.
        const tresult stored = EditControllerEx1::setParamNormalized(tag, value);
        // A value the base class refuses triggers no hook.
        if (stored != kResultOk) return stored;
        if (tag >= kFirstMidiParam && tag <= kLastMidiParam)
            midiProxyChanged(tag, value);
        else if (tag == kAmpChannelParam)
            applyAmpChannelChange();
        else if (tag == kProgramParam)
            selectFactoryProgram(value);
        else if (tag == kLatencyReportParam && componentHandler)
            componentHandler->restartComponent(kLatencyChanged);
        return stored;
    });
}

// Registers the parameter whose stored value makes setParamNormalized tell the host that the
// latency changed. It is hidden and read-only because it is a signal, not a control for the user.
void OlvarenVeshController::addLatencyReportParameter() {
    parameters.addParameter(u"Latency Report", nullptr, 0, 0.0, ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden,
                            static_cast<int32>(kLatencyReportParam));
}

}  // namespace OlvarenVesh
