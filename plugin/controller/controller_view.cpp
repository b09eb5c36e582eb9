/*
 * Creates the editor view and, when that view is destroyed, ends what served its page: the tuner
 * and a MIDI learn still waiting.
 */
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/core/vst_boundary.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

IPlugView* PLUGIN_API OlvarenVeshController::createView(FIDString name) {
    // The null is the fallback: if creation throws, the host gets no view.
    return guardedValue<IPlugView*>(nullptr, [&]() -> IPlugView* { return editor_.createView(name, applicationName); });
}

void OlvarenVeshController::editorDestroyed(EditorView*) {
    // Runs inside the view's destructor: nothing may escape.
    guardedCall([&]() -> tresult {
        tuner_.stopTuner();
        cancelMidiLearn();
        editor_.pageGone();
        return kResultOk;
    });
}

}  // namespace OlvarenVesh
