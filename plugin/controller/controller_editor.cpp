#include <cstring>

#include "plugin/bindings/kit/webview_controller_bindings.h"
#include "plugin/controller/editor_factory.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/core/vst_boundary.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

IPlugView* PLUGIN_API OlvarenVeshController::createView(FIDString name) {
    return guardedValue<IPlugView*>(nullptr, [&]() -> IPlugView* {
        if (!name || std::strcmp(name, kEditor) != 0) return nullptr;
        const EditorFactory& factory = editorFactory();
        if (!factory.makeView || !factory.makePageBindings) return nullptr;
        if (!controllerBindings) controllerBindings = std::make_unique<vstwebview::WebviewControllerBindings>(this);
        if (!pageBindings) pageBindings = factory.makePageBindings(*this);
        return factory.makeView(*this, applicationName, {controllerBindings.get(), pageBindings.get()});
    });
}

void OlvarenVeshController::editorDestroyed(EditorView*) {
    // Runs inside the view's destructor: nothing may escape.
    guardedCall([&]() -> tresult {
        stopTuner();
        cancelMidiLearn();
        if (controllerBindings) controllerBindings->pageGone();
        return kResultOk;
    });
}

void OlvarenVeshController::stopTuner() {
    tunerAnalyser.stop();
    if (tunerFeed) {
        tunerFeed->listening.store(false, std::memory_order_relaxed);
        tunerFeed->mute.store(false, std::memory_order_relaxed);
    }
    tunerActive = false;
}

}  // namespace OlvarenVesh
