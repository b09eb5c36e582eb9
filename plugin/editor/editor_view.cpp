#include "plugin/editor/editor_view.h"

#include <new>

#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/core/data_folders.h"
#include "plugin/editor/ui_size_registry.h"

namespace OlvarenVesh {

namespace {

Steinberg::ViewRect rectFor(const UiSize::Settings& settings) {
    const UiSize::PixelSize size = UiSize::sizeForScale(settings.scale);
    return Steinberg::ViewRect(0, 0, size.width, size.height);
}

}  // namespace

VeshEditorView::VeshEditorView(OlvarenVeshController* controller, std::string title,
                               std::vector<vstwebview::Bindings*> bindings, const UiSize::Settings& settings)
    : WebviewPluginView(controller, std::move(bindings), rectFor(UiSize::normalize(settings)), std::move(title),
                        pathToUtf8(resourcesDir())),
      settings_(UiSize::normalize(settings)) {
    setZoomFactor(settings_.scale);
}

Steinberg::IPlugView* createEditorView(OlvarenVeshController* controller, const std::string& title,
                                       std::vector<vstwebview::Bindings*> bindings) {
    const UiSize::Settings settings = UiSize::settingsFor(controller);
    auto* view = new (std::nothrow) VeshEditorView(controller, title, std::move(bindings), settings);
    return view ? static_cast<Steinberg::IPlugView*>(view) : nullptr;
}

}  // namespace OlvarenVesh
