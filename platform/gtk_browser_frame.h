#pragma once

#include <memory>

#include "platform/browser_frame.h"

namespace vesh::platform {

// The TONE3000 window as a GTK 3 top-level window on X11, transient for the
// host's window (an X window id passed as the owner). Works on the thread
// that started GTK (platform/gtk_start.h).
std::unique_ptr<BrowserFrameFactory> makeGtkBrowserFrameFactory();

}  // namespace vesh::platform
