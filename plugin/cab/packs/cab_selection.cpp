/*
 * Converts between 0..1 selector values and option indices, and finds where a number lies between
 * sorted grid points. The functions keep no state and turn NaN into 0, so the results can serve as
 * indices and weights.
 */
#include "plugin/cab/packs/cab_selection.h"

#include <algorithm>
#include <cmath>

namespace vesh::dsp {

int32_t selectorIndex(float value, int32_t n) {
    if (n <= 0) return 0;
    const float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    // Rounds to the nearest step: n = 4 and value 0.5 give 1.5, hence option 2.
    const auto i = static_cast<int32_t>(std::roundf(static_cast<float>(n - 1) * v));
    return std::clamp(i, 0, n - 1);
}

int32_t selectorIndexOrNone(float value, int32_t n) { return n <= 0 ? -1 : selectorIndex(value, n); }

double selectorValue(int32_t index, int32_t n) {
    return n < 2 ? 0.0 : static_cast<double>(index) / static_cast<double>(n - 1);
}

double unitFraction(double x, double lo, double hi) {
    if (!(hi > lo)) return 0.0;
    const double f = (x - lo) / (hi - lo);
    return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
}

double snapWeight(double w) {
    if (!(w >= 1e-6)) return 0.0;
    return w > 0.999999 ? 1.0 : w;
}

std::pair<int32_t, double> bracketSorted(const std::vector<double>& v, double x) {
    const auto n = static_cast<int32_t>(v.size());
    if (n < 2 || !(x > v.front())) return {0, 0.0};
    // The last segment with t = 1, not the last index, so that i + 1 stays a valid element.
    if (x >= v.back()) return {n - 2, 1.0};
    // For 1, 2, 4 and x = 3 this finds the 4, so i = 1 and t = 0.5. The checks above keep i and i
    // + 1 in range, and v[i + 1] > x >= v[i] keeps the divisor above zero.
    const auto above = std::upper_bound(v.begin(), v.end(), x);
    const auto i = static_cast<int32_t>(above - v.begin()) - 1;
    return {i, (x - v[i]) / (v[i + 1] - v[i])};
}

}  // namespace vesh::dsp
