#pragma once

#include "platform/file_dialog.h"

namespace vesh::platform {

// The GTK file chooser: modal, transient for the owner's X11 window when
// the owner has one, run on GTK's UI thread (see startGtk). A save dialog
// asks before it returns a file that exists, also one that exists only once
// the default extension is appended.
FileDialogAnswerer& gtkFileDialog();

}  // namespace vesh::platform
