/*
 * Holds the one set of editor hooks shared by all controllers; each hook is null until a set is
 * installed.
 */
#include "plugin/controller/editor_factory.h"

namespace OlvarenVesh {

namespace {

EditorFactory& factoryStore() {
    // Built on first use, so callers do not depend on static initialisation order.
    static EditorFactory factory;
    return factory;
}

}  // namespace

void setEditorFactory(const EditorFactory& factory) { factoryStore() = factory; }

const EditorFactory& editorFactory() { return factoryStore(); }

}  // namespace OlvarenVesh
