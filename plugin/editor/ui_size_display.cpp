/*
 * Reads a monitor's work area and DPI from the platform's display services for the size rules.
 */
#include "plugin/editor/ui_size_display.h"

#include "plugin/editor/ui_size_scales.h"

namespace OlvarenVesh::UiSize {

void monitorWorkArea(vesh::platform::Monitor monitor, int& width, int& height) {
    if (!monitor) return;
    // Locals keep a failed query from touching the caller's values.
    int w = 0;
    int h = 0;
    if (!vesh::platform::displayServices().workArea(monitor, w, h)) return;
    width = w;
    height = h;
}

double autoScaleForMonitor(vesh::platform::Monitor monitor) {
    const auto& display = vesh::platform::displayServices();
    // A missing monitor counts as DPI 0, which selects the system DPI below.
    const double dpi = monitor ? display.monitorDpi(monitor) : 0.0;
    return autoScaleFromDpi(dpi > 0.0 ? dpi : display.systemDpi());
}

}  // namespace OlvarenVesh::UiSize
