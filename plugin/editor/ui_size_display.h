#pragma once

#include "platform/display.h"

namespace OlvarenVesh::UiSize {

// The monitor's work area into width and height; both stay as they were
// when there is no monitor or the system cannot tell.
void monitorWorkArea(vesh::platform::Monitor monitor, int& width, int& height);

// The auto scale of a monitor's DPI, else of the system DPI (1.0 when
// neither is known).
double autoScaleForMonitor(vesh::platform::Monitor monitor);

}  // namespace OlvarenVesh::UiSize
