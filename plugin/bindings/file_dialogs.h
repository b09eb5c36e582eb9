#pragma once

#include <string>
#include <vector>

#include "platform/file_dialog.h"

struct VeshScriptBridge;

namespace OlvarenVesh {

// A dialog answered by the host of a "VeshScriptBridge" editor: the request
// goes out as JSON {"defaultExtension", "multiple", "proposedName", "save",
// "startFolder", "title", "types": [{"name", "pattern"}, ...]}; the host's
// text is one path, or one path per line for a multiple selection.
std::vector<std::string> answerThroughBridge(VeshScriptBridge& bridge, const vesh::platform::FileDialogRequest& request);

// The answerer for the owner's platform type: the bridge host for the
// bridge type, the GTK chooser for every other owner. An answerer set with
// setFileDialogAnswerer (tests) replaces both.
std::vector<std::string> showFileDialog(const vesh::platform::FileDialogRequest& request);

// Null gives the choice by platform type back.
void setFileDialogAnswerer(vesh::platform::FileDialogAnswerer* answerer);

}  // namespace OlvarenVesh
