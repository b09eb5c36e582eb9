/*
 * Converts decay times into loop losses and balances the resulting tilt, using pure functions
 * without shared state.
 */
#include "dsp/reverb/decay_rules.h"

#include <algorithm>
#include <cmath>

namespace vesh::dsp {

double decayFromTable(const double (&table)[5], double x) {
    const double p = 4.0 * (x > 0.0 ? std::min(x, 1.0) : 0.0);
    // The cap keeps i + 1 inside the table: x = 1 gives p = 4, i = 3 and fraction 1, hence
    // table[4].
    const int i = std::min(static_cast<int>(p), 3);
    const double lo = std::log(table[i]);
    const double hi = std::log(table[i + 1]);
    return std::exp(lo + (hi - lo) * (p - i));
}

double loopLossDb(double delaySamples, double t, double fs) {
    // 4800 samples at 48 kHz with t = 2 lose 3 dB per pass.
    return std::max(-60.0 * delaySamples / (std::max(t, 1e-4) * fs), -120.0);
}

double tiltCompensationDb(std::span<const double> delays, std::span<const double> shelfGainsDb) {
    double weighted = 0.0;
    double total = 0.0;
    const std::size_t n = std::min(delays.size(), shelfGainsDb.size());
    for (std::size_t i = 0; i < n; ++i) {
        weighted += delays[i] * shelfGainsDb[i];
        total += delays[i];
    }
    // Empty spans end here, before the division.
    if (!(total > 0.0)) return 0.0;
    return std::clamp(-weighted / total, -12.0, 12.0);
}

}  // namespace vesh::dsp
