#pragma once

#include <cmath>
#include <vector>

namespace vesh::test {

// The response through a second-order band-pass (Q 2) at f: the reverbs set
// their broadband loss for the middle of the band, so the decay is measured
// there.
inline std::vector<double> bandAround(const std::vector<double>& x, double f, double fs) {
    const double w = 2.0 * 3.14159265358979323846 * f / fs;
    const double alpha = std::sin(w) / 4.0;
    const double a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    std::vector<double> y(x.size());
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double v = b0 * x[n] + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x[n];
        y2 = y1;
        y1 = v;
        y[n] = v;
    }
    return y;
}

// Reverberation time from the backward-integrated energy decay of an
// impulse response: the time from -5 dB to -25 dB, times three (T20).
inline double decayTimeT20(const std::vector<double>& response, double fs) {
    std::vector<double> edc(response.size() + 1, 0.0);
    for (std::size_t n = response.size(); n-- > 0;) edc[n] = edc[n + 1] + response[n] * response[n];
    const double total = edc[0];
    if (!(total > 0.0)) return 0.0;
    double t5 = -1.0, t25 = -1.0;
    for (std::size_t n = 0; n < response.size(); ++n) {
        const double db = 10.0 * std::log10(edc[n] / total + 1e-300);
        if (t5 < 0.0 && db <= -5.0) t5 = static_cast<double>(n) / fs;
        if (t25 < 0.0 && db <= -25.0) {
            t25 = static_cast<double>(n) / fs;
            break;
        }
    }
    if (t5 < 0.0 || t25 < 0.0) return 0.0;
    return 3.0 * (t25 - t5);
}

}  // namespace vesh::test
