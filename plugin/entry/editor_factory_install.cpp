/*
 * Supplies the controller side with four callbacks that make the page bindings and the view,
 * answer page queries and close the browser window. The small adapters fit the editor's functions
 * to the signatures that EditorFactory holds.
 */
#include "plugin/entry/editor_factory_install.h"

#include "plugin/bindings/kit/bindings.h"
#include "plugin/controller/editor_factory.h"
#include "plugin/controller/interfaces/editor_services.h"
#include "plugin/editor/editor_view.h"
#include "plugin/editor/query_json.h"
#include "plugin/editor/vesh_bindings.h"
#include "plugin/tone3000/tone3000_browser.h"

namespace OlvarenVesh {

namespace {

std::unique_ptr<vstwebview::Bindings> makePageBindings(EditorServices& controller) {
    // The bindings store the bare address, so the controller must outlive them.
    return std::make_unique<VeshBindings>(&controller);
}

Steinberg::IPlugView* makeView(EditorServices& controller, const std::string& title,
                               std::vector<vstwebview::Bindings*> bindings) {
    return createEditorView(&controller, title, std::move(bindings));
}

std::string query(std::string_view fn, EditorServices& controller) { return queryJson(fn, controller); }

void closeWindows(const OlvarenVeshController* controller) { tone3000::closeBrowser(controller); }

}  // namespace

void installEditorFactory() {
    // A function-local static is initialised once, even with threads.
    static const bool installed = [] {
        // The members are filled by position, so these four must follow the order of
        // EditorFactory's fields.
        setEditorFactory(EditorFactory{makePageBindings, makeView, query, closeWindows});
        return true;
    }();
    (void)installed;
}

}  // namespace OlvarenVesh
