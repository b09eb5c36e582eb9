// The controllers these tests make have the editor the module's factory
// installs, as a host's controllers do.
#include "plugin/entry/editor_factory_install.h"

namespace {

const bool installed = (OlvarenVesh::installEditorFactory(), true);

}  // namespace
