#pragma once

namespace vesh::platform {

// Starts GTK (X11 backend, since the host's windows are X11 windows) once
// per process on the calling thread, which becomes GTK's UI thread. True
// when GTK runs and the call comes from that thread; false without a
// display or from any other thread.
bool startGtk();

}  // namespace vesh::platform
