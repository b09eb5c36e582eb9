#pragma once

namespace vesh::platform {

// The display services the editor's size model asks of the system. Every
// member answers "unknown" (null, false, 0) where the system cannot tell;
// tests install their own table.
using Monitor = const void*;

struct DisplayServices {
    // The monitor under the mouse cursor, else the primary one.
    Monitor (*cursorMonitor)();
    // The monitor nearest to a native window.
    Monitor (*monitorOfWindow)(void* window);
    // The monitor's work area (less panels and task bars).
    bool (*workArea)(Monitor monitor, int& width, int& height);
    // Effective horizontal DPI; 0 when unknown.
    double (*monitorDpi)(Monitor monitor);
    double (*windowDpi)(void* window);
    double (*systemDpi)();
    // Finds the child window of that class inside parent and sets its size
    // without moving, raising or activating it.
    bool (*resizeChildWindow)(void* parent, const char* className, int width, int height);
};

const DisplayServices& displayServices();
// Null restores the system's table.
void setDisplayServices(const DisplayServices* services);

}  // namespace vesh::platform
