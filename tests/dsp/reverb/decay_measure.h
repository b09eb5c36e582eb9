#pragma once

#include <cmath>
#include <vector>

namespace vesh::test {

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
