#pragma once

// What five cabinet selector values (position, mic, offset, distance,
// preamp; each 0..1) resolve to, and the step-selector arithmetic.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vesh::dsp {

// Always in this order: 0 position, 1 mic, 2 offset, 3 distance, 4 preamp.
using CabSelectorValues = std::array<float, 5>;

struct CabSelection {
    bool valid = false;
    int32_t entry = -1;
    int32_t position = -1;
    int32_t mic = -1;
    int32_t preamp = -1;
    double offset = 0;    // inches
    double distance = 0;  // inches
    bool fallback = false;  // the named mic or preamp has no entry here; another one was used
};

struct CabBlendFile {
    std::string path;
    double weight = 0;
};

// The option of n that a value picks: 0 when n is 0.
int32_t selectorIndex(float value, int32_t n);
// The same, -1 when n is 0.
int32_t selectorIndexOrNone(float value, int32_t n);
// The value that picks option `index` of n.
double selectorValue(int32_t index, int32_t n);
// (x - lo) / (hi - lo) limited to 0..1; 0 for an empty range or a NaN.
double unitFraction(double x, double lo, double hi);
// Weights within 1e-6 of 0 or 1 become exactly that.
double snapWeight(double w);
// The segment (i, t) of an ascending list around x: x = v[i] + t (v[i+1] - v[i]).
std::pair<int32_t, double> bracketSorted(const std::vector<double>& v, double x);

}  // namespace vesh::dsp
