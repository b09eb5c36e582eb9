#pragma once

#include "platform/display.h"

namespace vesh::platform {

// The display services over GDK's X11 backend; valid once GTK runs
// (startGtk). Monitors are GdkMonitor pointers, windows X window ids.
const DisplayServices& x11DisplayServices();

}  // namespace vesh::platform
