#pragma once

#include "plugin/controller/ui_size_settings.h"

namespace OlvarenVesh::UiSize {

// The size model's scale rules. Every result is a scale (a double) or a
// pixel size; nothing here reads the system.

// DPI / 96 rounded as an auto scale; 1.0 for an unknown DPI (0).
double autoScaleFromDpi(double dpi);

// The largest scale, in steps of 0.01, at which the design fits w × h pixels;
// a side outside 1..3840 (width) or 1..2400 (height) counts as that cap.
// Clamped to 0.75..2.86.
double fitScale(int width, int height);

// The part of a work-area side the editor may use: 120 pixels less, at
// least 1; 0 for an unknown side.
int usableExtent(int side);

// fitScale of the usable extents of a work area (W, H).
double workAreaFitScale(int workWidth, int workHeight);

// The largest scale a host may resize to: the work area's fit, at most 2.0,
// but never below the current scale.
double maxScaleFor(double current, int workWidth, int workHeight);

// The zoom that fills w × h with the design; 1.0 for an empty size.
double zoomForSize(int width, int height);

// A size proposed by the host, brought to the design aspect within the
// scale limits: kept when it already is one within them, else the size of
// the scale of the dimension moved further from the current scale.
PixelSize constrainSize(int width, int height, double current, double upper);

}  // namespace OlvarenVesh::UiSize
