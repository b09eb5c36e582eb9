/*
 * Plain arithmetic between pixel sizes and scales. A work area is cut by the margin, turned into
 * the scale that fits and capped, which gives an upper limit of the kind constrainSize takes for a
 * size proposed by the host.
 */
#include "plugin/editor/ui_size_scales.h"

#include <algorithm>
#include <cmath>

namespace OlvarenVesh::UiSize {

namespace {

constexpr double kDpiReference = 96.0;
constexpr int kWorkAreaMargin = 120;
constexpr int kMaxFitWidth = 3840;
constexpr int kMaxFitHeight = 2400;
constexpr double kMaxHostScale = 2.0;
constexpr double kAspect = 0.47761194029850745;
// Half a pixel of width, as a scale.
constexpr double kHalfPixel = 0.5 / kBaseWidth;

}  // namespace

double autoScaleFromDpi(double dpi) {
    return dpi == 0.0 ? 1.0 : roundAutoScale(dpi / kDpiReference);
}

double fitScale(int width, int height) {
    const double w = width >= 1 && width <= kMaxFitWidth ? width : kMaxFitWidth;
    const double h = height >= 1 && height <= kMaxFitHeight ? height : kMaxFitHeight;
    // Rounding down keeps the design inside the area. The 1e-9 makes up for binary fractions: 1.15
    // * 100.0 is slightly under 115 and would otherwise drop to 1.14.
    const double f = std::floor(std::min(w / kBaseWidth, h / kBaseHeight) * 100.0 + 1e-9) * 0.01;
    return std::clamp(f, kMinScale, kMaxScale);
}

int usableExtent(int side) {
    // A known side must stay at least 1 because fitScale takes 0 as the full cap: 100 gives 1, not
    // -20.
    return side <= 0 ? 0 : std::max(side - kWorkAreaMargin, 1);
}

double workAreaFitScale(int workWidth, int workHeight) {
    return fitScale(usableExtent(workWidth), usableExtent(workHeight));
}

double maxScaleFor(double current, int workWidth, int workHeight) {
    return std::max(std::min(workAreaFitScale(workWidth, workHeight), kMaxHostScale), current);
}

double zoomForSize(int width, int height) {
    if (width <= 0 || height <= 0) return 1.0;
    return std::min(static_cast<double>(width) / kBaseWidth, static_cast<double>(height) / kBaseHeight);
}

PixelSize constrainSize(int width, int height, double current, double upper) {
    // A current scale already under the minimum stays allowed: 0.6 lowers the limit to 0.6.
    const double lower = std::min(current, kMinScale);
    // std::clamp below requires lower <= upper.
    if (lower > upper) upper = lower;
    const double widthScale = static_cast<double>(width) / kBaseWidth;
    // The half pixel of tolerance accepts a width that was rounded to whole pixels at either
    // limit.
    if (width > 0 && height == static_cast<int>(std::round(width * kAspect)) && widthScale >= lower - kHalfPixel &&
        widthScale <= upper + kHalfPixel)
        return {width, height};

    double f = current;
    if (width > 0 && height > 0) {
        const double fw = widthScale;
        const double fh = static_cast<double>(height) / kBaseHeight;
        // With current 1.0, a width scale of 1.2 and a height scale of 1.05, the width wins with
        // 1.2; a tie also goes to the width.
        f = std::fabs(fw - current) >= std::fabs(fh - current) ? fw : fh;
    }
    if (!std::isfinite(f) || f <= 0.0) f = current > 0.0 ? current : 1.0;
    return sizeForScale(std::clamp(f, lower, upper));
}

}  // namespace OlvarenVesh::UiSize
