#include "dsp/ir/ir_tools.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "dsp/conv/complex_product.h"
#include "dsp/conv/fft_complex.h"

namespace vesh::dsp {

void trimIrTail(std::vector<double>& ir, double threshold, std::size_t fade) {
    double peak = 0.0;
    for (double v : ir) peak = std::max(peak, std::abs(v));
    if (peak == 0.0) {
        ir.clear();
        return;
    }
    const double floor = peak * threshold;
    while (!ir.empty() && std::abs(ir.back()) < floor) ir.pop_back();
    const std::size_t n = ir.size();
    const std::size_t f = std::min(n, fade);
    for (std::size_t j = 0; j < f; ++j) {
        ir[n - f + j] *= (std::cos(static_cast<double>(j + 1) * std::numbers::pi / static_cast<double>(f + 1)) + 1.0) / 2.0;
    }
}

std::vector<double> convolveIr(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.empty() || b.empty()) return {};
    const std::size_t m = a.size() + b.size() - 1;
    std::size_t length = 1;
    while (length < m) length <<= 1;
    std::vector<std::complex<double>> fa(length), fb(length);
    for (std::size_t i = 0; i < a.size(); ++i) fa[i] = a[i];
    for (std::size_t i = 0; i < b.size(); ++i) fb[i] = b[i];
    fftComplex(fa, false);
    fftComplex(fb, false);
    for (std::size_t i = 0; i < length; ++i) fa[i] = complexProduct(fa[i], fb[i]);
    fftComplex(fa, true);
    std::vector<double> out(m);
    for (std::size_t i = 0; i < m; ++i) out[i] = fa[i].real();
    return out;
}

}  // namespace vesh::dsp
