/*
 * Shortens one impulse response in place and convolves two through the frequency domain into a new
 * vector; the two operations share no state.
 */
#include "dsp/ir/ir_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "dsp/conv/real_fft_double.h"

namespace vesh::dsp {

void trimIrTail(std::vector<double>& ir, double threshold, std::size_t fade) {
    double peak = 0.0;
    for (double v : ir) peak = std::max(peak, std::abs(v));
    if (peak == 0.0) {
        ir.clear();
        return;
    }
    // Relative to the peak, so the cut doesn't depend on the level of the IR. A threshold above 1
    // empties the vector, and the fade below then has nothing to do.
    const double floor = peak * threshold;
    while (!ir.empty() && std::abs(ir.back()) < floor) ir.pop_back();
    const std::size_t n = ir.size();
    const std::size_t f = std::min(n, fade);
    for (std::size_t j = 0; j < f; ++j) {
        // Using j + 1 over f + 1 keeps the gains strictly between 1 and 0: f = 3 gives about
        // 0.854, 0.5 and 0.146.
        ir[n - f + j] *= (std::cos(static_cast<double>(j + 1) * std::numbers::pi / static_cast<double>(f + 1)) + 1.0) / 2.0;
    }
}

std::vector<double> convolveIr(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.empty() || b.empty()) return {};
    const std::size_t m = a.size() + b.size() - 1;
    // The FFT convolves circularly, so a length below m would wrap the end onto the start. Inputs
    // of 3 and 4 samples give m = 6 and a length of 8.
    std::size_t length = 4;  // the smallest real FFT
    while (length < m) length <<= 1;
    RealFftDouble fft;
    if (!fft.prepare(static_cast<std::int32_t>(length))) return {};
    const std::size_t bins = length / 2 + 1;
    std::vector<double> ta(length, 0.0), tb(length, 0.0);
    std::copy(a.begin(), a.end(), ta.begin());
    std::copy(b.begin(), b.end(), tb.begin());
    std::vector<double> ar(bins), ai(bins), br(bins), bi(bins);
    fft.forward(ta.data(), ar.data(), ai.data());
    fft.forward(tb.data(), br.data(), bi.data());
    for (std::size_t k = 0; k < bins; ++k) {
        // Held aside because the imaginary part still needs the old ar[k].
        const double re = ar[k] * br[k] - ai[k] * bi[k];
        ai[k] = ar[k] * bi[k] + ai[k] * br[k];
        ar[k] = re;
    }
    fft.inverse(ar.data(), ai.data(), ta.data());
    ta.resize(m);
    return ta;
}

}  // namespace vesh::dsp
