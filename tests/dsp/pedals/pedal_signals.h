#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/pedals/pedal.h"

namespace vesh::test {

// Runs n samples of f(i) through a pedal and returns the outputs.
template <class Pedal, class F>
std::vector<double> render(Pedal& p, int n, F&& f) {
    std::vector<double> y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) y[static_cast<std::size_t>(i)] = p.processSample(f(i));
    return y;
}

// Amplitude of the component at freq in y[from..], by least squares against
// sin and cos over whole samples (accurate when the span holds many periods).
inline double toneAmplitude(const std::vector<double>& y, double freq, double rate, int from) {
    double s = 0.0, c = 0.0;
    const int n = static_cast<int>(y.size()) - from;
    for (int i = from; i < static_cast<int>(y.size()); ++i) {
        const double ph = 2.0 * std::numbers::pi * freq * i / rate;
        s += y[static_cast<std::size_t>(i)] * std::sin(ph);
        c += y[static_cast<std::size_t>(i)] * std::cos(ph);
    }
    return 2.0 * std::hypot(s, c) / n;
}

inline double sine(int i, double freq, double rate, double amplitude) {
    return amplitude * std::sin(2.0 * std::numbers::pi * freq * i / rate);
}

}  // namespace vesh::test
