/*
 * Changes the sample rate of an impulse response with a windowed sinc that also serves as the
 * anti-aliasing low-pass. resampleIr evaluates the kernel afresh for every pair of output and
 * input samples, while resampleIrPolyphase reads it from a table computed in advance. That table
 * is exact when the rates form a small enough whole-number ratio and is interpolated otherwise.
 * Both return an empty result for empty input or a rate that is not positive, and a plain copy
 * when the rates match.
 */
#include "dsp/ir/ir_resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>

namespace vesh::dsp {

namespace {

// The windowed-sinc kernel shared by both resamplers.
struct Kernel {
    double fc;    // cutoff as a fraction of the input Nyquist
    double half;  // half-width in input samples
    double beta;
    double norm;  // 1 / besselI0(beta)

    // fc must stay declared before half, which is computed from it. With halfTaps 32 and cutoff
    // 0.96, going from 96000 to 48000 Hz gives fc = 0.48 and half = 66.7 input samples, so the
    // kernel widens as the cutoff falls.
    Kernel(double ratio, int halfTaps, double b, double cutoff)
        : fc(std::min(ratio, 1.0) * cutoff), half(halfTaps / fc), beta(b), norm(1.0 / besselI0(b)) {}

    double operator()(double x) const {
        const double r = x / half;
        const double g = 1.0 - r * r;
        // Outside the window g is zero or negative, and the square root below must not see a
        // negative value.
        if (!(g > 0.0)) return 0.0;
        const double arg = fc * std::numbers::pi * x;
        const double sinc = std::abs(arg) < 1e-12 ? 1.0 : std::sin(arg) / arg;
        // The factor fc offsets the wider sinc, so the gain at low frequencies stays near one.
        return besselI0(beta * std::sqrt(g)) * sinc * fc * norm;
    }
};

bool unusable(const std::vector<double>& in, double srcRate, double dstRate) {
    return in.empty() || !(srcRate > 0.0) || !(dstRate > 0.0);
}

bool sameRate(double srcRate, double dstRate) {
    return std::abs(srcRate - dstRate) < srcRate * 1e-9;
}

}  // namespace

// Reduces the two rates to a fraction: 44100 to 48000 Hz has the divisor 300, so up = 160 and down
// = 147. The limit on up bounds the number of table rows; 44101 to 48000 Hz would need 48000 and
// is refused.
bool irIntegralRatio(double srcRate, double dstRate, std::int64_t& up, std::int64_t& down) {
    up = down = 0;
    const bool whole = srcRate > 0.0 && dstRate > 0.0 && srcRate == std::floor(srcRate) &&
                       dstRate == std::floor(dstRate) && srcRate <= 1e9 && dstRate <= 1e9;
    if (!whole) return false;
    const auto s = static_cast<std::int64_t>(srcRate), d = static_cast<std::int64_t>(dstRate);
    const std::int64_t g = std::gcd(s, d);
    up = d / g;
    down = s / g;
    return up >= 1 && up <= 4096;
}

// Sums the power series whose term k is (x/2)^(2k) / (k!)^2, each made from the one before, until
// a term no longer matters. For x = 2 the terms are 1, 1, 1/4, 1/36 and so on.
double besselI0(double x) {
    const double q = x * x * 0.25;
    double sum = 1.0, term = 1.0;
    for (int k = 1; k <= 63; ++k) {
        term = term / (static_cast<double>(k) * k) * q;
        sum += term;
        if (term < 1e-17 * sum) break;
    }
    return sum;
}

std::size_t irOutputLength(std::size_t n, double srcRate, double dstRate) {
    // The small deduction keeps a rounding error from adding a sample: 441 samples from 44100 to
    // 48000 Hz give 480, even if the quotient lands just above it.
    const double length = std::ceil(static_cast<double>(n) * dstRate / srcRate - 1e-7);
    return length > 0.0 ? static_cast<std::size_t>(length) : 0;
}

std::vector<double> resampleIr(const std::vector<double>& in, double srcRate, double dstRate, int halfTaps,
                               double beta, double cutoff) {
    if (unusable(in, srcRate, dstRate)) return {};
    if (sameRate(srcRate, dstRate)) return in;
    const double ratio = dstRate / srcRate;
    const Kernel w(ratio, halfTaps, beta, cutoff);
    const auto n = static_cast<std::int64_t>(in.size());
    const double step = 1.0 / ratio;

    std::vector<double> out(irOutputLength(in.size(), srcRate, dstRate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double p = static_cast<double>(i) * step;
        // Clamping the range to the input treats everything outside it as silence.
        const auto first = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(p - w.half)), 0);
        const auto last = std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(p + w.half)), n - 1);
        double sum = 0.0;
        for (std::int64_t j = first; j <= last; ++j) sum += w(p - static_cast<double>(j)) * in[static_cast<std::size_t>(j)];
        out[i] = sum;
    }
    return out;
}

std::vector<double> resampleIrPolyphase(const std::vector<double>& in, double srcRate, double dstRate, int halfTaps,
                                        double beta, double cutoff) {
    if (unusable(in, srcRate, dstRate)) return {};
    if (sameRate(srcRate, dstRate)) return in;
    const double ratio = dstRate / srcRate;
    const Kernel w(ratio, halfTaps, beta, cutoff);
    const auto n = static_cast<std::int64_t>(in.size());

    std::int64_t up = 0, down = 0;
    const bool integral = irIntegralRatio(srcRate, dstRate, up, down);

    const auto u = static_cast<std::int64_t>(std::floor(-w.half));
    // For half = 33.3 this gives u = -34 and 69 taps, enough to cover the window at any fractional
    // position.
    const auto taps = static_cast<std::int64_t>(std::ceil(w.half)) - u + 1;
    constexpr int kFractionRows = 1024;
    // The extra row, at fraction 1, gives the last interval an upper neighbour to interpolate
    // towards.
    const std::int64_t rows = integral ? up : kFractionRows + 1;
    std::vector<double> table(static_cast<std::size_t>(rows * taps));
    for (std::int64_t r = 0; r < rows; ++r) {
        const double f = integral ? static_cast<double>((r * down) % up) / static_cast<double>(up)
                                  : static_cast<double>(r) / kFractionRows;
        for (std::int64_t k = 0; k < taps; ++k) table[static_cast<std::size_t>(r * taps + k)] = w(f - static_cast<double>(u + k));
    }

    std::vector<double> out(irOutputLength(in.size(), srcRate, dstRate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto index = static_cast<std::int64_t>(i);
        double sum = 0.0;
        if (integral) {
            const std::int64_t phase = index % up;
            // Integer arithmetic keeps the position exact however long the output gets. With up =
            // 160 and down = 147, index 161 has phase 1 and starts from input sample 147; the
            // remaining 147/160 is the fraction of row 1.
            const std::int64_t b = (index / up) * down + (phase * down) / up + u;
            const double* row = table.data() + phase * taps;
            // Starting at -b skips the taps that would fall before the first input sample.
            for (std::int64_t k = std::max<std::int64_t>(0, -b); k < taps && b + k < n; ++k) {
                sum += row[k] * in[static_cast<std::size_t>(b + k)];
            }
        } else {
            const double p = static_cast<double>(i) / ratio;
            const double floorP = std::floor(p);
            const std::int64_t b = static_cast<std::int64_t>(floorP) + u;
            const double phi = (p - floorP) * kFractionRows;
            // The cap at 1023 keeps row1 within the table.
            const auto K = std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(phi)), kFractionRows - 1);
            const double t = phi - static_cast<double>(K);
            const double* row0 = table.data() + K * taps;
            const double* row1 = row0 + taps;
            for (std::int64_t k = std::max<std::int64_t>(0, -b); k < taps && b + k < n; ++k) {
                sum += (row0[k] + (row1[k] - row0[k]) * t) * in[static_cast<std::size_t>(b + k)];
            }
        }
        out[i] = sum;
    }
    return out;
}

std::vector<double> resampleIrPolyphase(const std::vector<double>& in, double srcRate, double dstRate) {
    // A cutoff of 0.96 puts the edge 4 percent below the lower of the two Nyquist frequencies,
    // leaving room for the filter's slope.
    return resampleIrPolyphase(in, srcRate, dstRate, 32, 9.0, 0.96);
}

}  // namespace vesh::dsp
