/*
 * Evaluates the value laws in closed form, limiting the argument before the arithmetic. The
 * functions for one kind of parameter have their bounds written in; the linear and log ones near
 * the end take them as arguments.
 */
#include "plugin/core/param_value_laws.h"

#include <algorithm>
#include <cmath>

namespace OlvarenVesh {

namespace {

// A NaN compares false with both bounds, so std::clamp alone would let it through; infinities end
// at the bounds.
double limit(double x, double lo, double hi) { return std::isnan(x) ? lo : std::clamp(x, lo, hi); }
double unit(double v) { return limit(v, 0.0, 1.0); }

}  // namespace

double gainDbToNormalized(double db) { return (limit(db, -24.0, 24.0) + 24.0) * (1.0 / 48.0); }
double gainDbFromNormalized(double v) { return 48.0 * unit(v) - 24.0; }
double thresholdDbToNormalized(double db) { return (limit(db, -96.0, 0.0) + 96.0) * (1.0 / 96.0); }
double thresholdDbFromNormalized(double v) { return 96.0 * unit(v) - 96.0; }
// 100 ms gives ln 20 / ln 400 = 0.5. The outer unit() holds a product that rounds to just above 1
// inside the range.
double releaseMsToNormalized(double ms) { return unit(std::log(limit(ms, 5.0, 2000.0) / 5.0) * kInvLn400); }
double releaseMsFromNormalized(double v) { return 5.0 * std::pow(400.0, unit(v)); }
double lowCutHzToNormalized(double hz) { return unit(std::log(limit(hz, 20.0, 500.0) / 20.0) * kInvLn25); }
double lowCutHzFromNormalized(double v) { return 20.0 * std::pow(25.0, unit(v)); }
// log10 rather than ln times 1/ln 10: the same law, exact at the top.
double highCutHzToNormalized(double hz) { return unit(std::log10(limit(hz, 2000.0, 20000.0) / 2000.0)); }
double highCutHzFromNormalized(double v) { return 2000.0 * std::pow(10.0, unit(v)); }
double percentToNormalized(double percent) { return limit(percent, 0.0, 100.0) / 100.0; }
double percentFromNormalized(double v) { return 100.0 * unit(v); }
double tenthsToNormalized(double x) { return limit(x, 0.0, 10.0) / 10.0; }
double tenthsFromNormalized(double v) { return 10.0 * unit(v); }

double linearToNormalized(double x, double lo, double hi) {
    if (!(hi != lo)) return 0.0;
    // The min and max allow a reversed range: 7.5 on 10..0 gives (7.5 - 10) / (0 - 10) = 0.25.
    return unit((limit(x, std::min(lo, hi), std::max(lo, hi)) - lo) / (hi - lo));
}

double linearFromNormalized(double v, double lo, double hi) { return lo + (hi - lo) * unit(v); }

double logToNormalized(double x, double lo, double hi) {
    // Written as negations so that a NaN bound also returns 0; equal bounds would divide by ln 1 =
    // 0.
    if (!(lo > 0.0) || !(hi > 0.0) || hi == lo) return 0.0;
    return unit(std::log(limit(x, std::min(lo, hi), std::max(lo, hi)) / lo) / std::log(hi / lo));
}

double logFromNormalized(double v, double lo, double hi) { return lo * std::pow(hi / lo, unit(v)); }

// Dividing by 1e6 (not multiplying by 1e-6) gives the double nearest the
// six-decimal text, so a stored 0.1 reads back as "0.1".
double round6(double x) { return std::isfinite(x) ? std::round(x * 1e6) / 1e6 : x; }

}  // namespace OlvarenVesh
