/*
 * Transforms N real samples through a complex FFT of half that length. prepare has to succeed
 * first, since it builds the tables and the buffer that the later steps use. The steps hand their
 * data on through work_, so one object carries one transform at a time, and a step must cover its
 * full range before the next one begins. Both directions share the bit reversal and the
 * butterflies, which work in place, while split and unsplit convert between the packed spectrum
 * and that of the real signal.
 */
#include "dsp/conv/real_fft_double.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vesh::dsp {
namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

bool RealFftDouble::prepare(std::int32_t n) {
    // n & (n - 1) clears the lowest set bit, which leaves zero for a power of two.
    if (n < 4 || (n & (n - 1)) != 0) return false;
    n_ = n;
    const std::int32_t m = n / 2;
    int bits = 0;
    while ((1 << bits) < m) ++bits;
    stages_ = bits;
    bitReverse_.assign(static_cast<std::size_t>(m), 0);
    // With m = 8, index 1 (001) maps to 4 (100) and index 3 (011) to 6 (110).
    for (std::int32_t i = 0; i < m; ++i) {
        std::int32_t r = 0;
        for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
        bitReverse_[static_cast<std::size_t>(i)] = r;
    }
    // Stage twiddles stored contiguously: the stage of length 2h holds
    // exp(-2 pi i j / 2h), j < h, from index h - 1.
    twCos_.assign(static_cast<std::size_t>(std::max(m - 1, 1)), 1.0);
    twSin_.assign(static_cast<std::size_t>(std::max(m - 1, 1)), 0.0);
    // The stages need 1 + 2 + ... + m/2 = m - 1 entries; for m = 8 they start at indices 0, 1 and
    // 3.
    for (std::int32_t half = 1; half < m; half <<= 1) {
        for (std::int32_t j = 0; j < half; ++j) {
            twCos_[static_cast<std::size_t>(half - 1 + j)] = std::cos(kPi * j / half);
            twSin_[static_cast<std::size_t>(half - 1 + j)] = -std::sin(kPi * j / half);
        }
    }
    splitCos_.resize(static_cast<std::size_t>(m + 1));
    splitSin_.resize(static_cast<std::size_t>(m + 1));
    for (std::int32_t k = 0; k <= m; ++k) {
        splitCos_[static_cast<std::size_t>(k)] = std::cos(2.0 * kPi * k / n);
        splitSin_[static_cast<std::size_t>(k)] = -std::sin(2.0 * kPi * k / n);
    }
    work_.assign(static_cast<std::size_t>(n), 0.0);
    return true;
}

void RealFftDouble::load(const double* in, std::int32_t from, std::int32_t to) {
    double* w = work_.data();
    for (std::int32_t i = from; i < to; ++i) w[i] = in[i];  // pairs as complex values
}

void RealFftDouble::reorder(std::int32_t from, std::int32_t to) {
    double* w = work_.data();
    for (std::int32_t i = from; i < to; ++i) {
        const std::int32_t r = bitReverse_[static_cast<std::size_t>(i)];
        // Reversal is its own inverse, so each pair is swapped once, from its lower index; a
        // second swap would undo the first.
        if (r > i) {
            std::swap(w[2 * i], w[2 * r]);
            std::swap(w[2 * i + 1], w[2 * r + 1]);
        }
    }
}

// Butterfly q of the stage of length 2h: group q / h, position q % h
// (e^{-i} forward, e^{+i} inverse, no scaling).
void RealFftDouble::butterflies(std::int32_t stage, bool inverse, std::int32_t from, std::int32_t to) {
    const std::int32_t half = 1 << stage;
    const double* tc = twCos_.data() + (half - 1);
    const double* ts = twSin_.data() + (half - 1);
    // The table holds negative sines, so flipping the sign conjugates the twiddle for the inverse.
    const double sign = inverse ? -1.0 : 1.0;
    double* w = work_.data();
    for (std::int32_t q = from; q < to; ++q) {
        const std::int32_t j = q & (half - 1);
        // In stage 1 (half = 2), q = 3 gives j = 1 and start = 4, so complex values 5 and 7 are
        // combined.
        const std::int32_t start = (q - j) * 2;
        const double c = tc[j];
        const double s = sign * ts[j];
        double* a = w + 2 * (start + j);
        double* b = w + 2 * (start + j + half);
        const double tr = b[0] * c - b[1] * s;
        const double ti = b[0] * s + b[1] * c;
        // b is written before a because both results need the old a.
        b[0] = a[0] - tr;
        b[1] = a[1] - ti;
        a[0] += tr;
        a[1] += ti;
    }
}

// X[k] = (Z[k] + conj Z[m-k])/2 + W^k (Z[k] - conj Z[m-k])/(2i)
void RealFftDouble::split(double* re, double* im, std::int32_t from, std::int32_t to) const {
    const std::int32_t m = n_ / 2;
    const double* w = work_.data();
    for (std::int32_t k = from; k < to; ++k) {
        // Bins 0 and m both read Z[0] and come out as its real part plus and minus its imaginary
        // part; with m = 8, k = 3 pairs Z[3] with Z[5].
        const std::int32_t a = k % m;
        const std::int32_t b = (m - k) % m;
        const double zr = w[2 * a], zi = w[2 * a + 1];
        const double cr = w[2 * b], ci = -w[2 * b + 1];
        const double er = 0.5 * (zr + cr), ei = 0.5 * (zi + ci);
        // (Z - conj Z')/(2i) = (di + (-dr) i)/2 with d = Z - conj Z'
        const double orr = 0.5 * (zi - ci), oi = -0.5 * (zr - cr);
        const double c = splitCos_[static_cast<std::size_t>(k)], s = splitSin_[static_cast<std::size_t>(k)];
        re[k] = er + orr * c - oi * s;
        im[k] = ei + orr * s + oi * c;
    }
}

// Xe[k] = (X[k] + conj X[m-k])/2, Xo[k] = (X[k] - conj X[m-k])/(2 W^k), Z = Xe + i Xo.
void RealFftDouble::unsplit(const double* re, const double* im, std::int32_t from, std::int32_t to) {
    const std::int32_t m = n_ / 2;
    double* w = work_.data();
    for (std::int32_t k = from; k < to; ++k) {
        // The spectrum of a real signal is real at bins 0 and m, and both meet at k = 0, so stray
        // imaginary parts there must not leak into Z[0].
        const double xr = re[k], xi = k == 0 ? 0.0 : im[k];
        const double yr = re[m - k], yi = (m - k == m) ? 0.0 : -im[m - k];
        const double er = 0.5 * (xr + yr), ei = 0.5 * (xi + yi);
        const double dr = 0.5 * (xr - yr), di = 0.5 * (xi - yi);
        // divide by W^k: multiply by conj(W^k) = cos + i sin(2 pi k / N)
        const double c = splitCos_[static_cast<std::size_t>(k)], s = -splitSin_[static_cast<std::size_t>(k)];
        const double orr = dr * c - di * s, oi = dr * s + di * c;
        w[2 * k] = er - oi;
        w[2 * k + 1] = ei + orr;
    }
}

void RealFftDouble::store(double* out, std::int32_t from, std::int32_t to) const {
    // The factor is 1/m, not 1/N, because the complex FFT has only m points and the halving in
    // unsplit covers the rest.
    const double scale = 1.0 / (n_ / 2);
    const double* w = work_.data();
    for (std::int32_t i = from; i < to; ++i) out[i] = w[i] * scale;
}

void RealFftDouble::forward(const double* in, double* re, double* im) {
    const std::int32_t m = n_ / 2;
    load(in, 0, n_);
    reorder(0, m);
    for (std::int32_t s = 0; s < stages_; ++s) butterflies(s, false, 0, m / 2);
    split(re, im, 0, m + 1);
}

void RealFftDouble::inverse(const double* re, const double* im, double* out) {
    const std::int32_t m = n_ / 2;
    unsplit(re, im, 0, m);
    reorder(0, m);
    for (std::int32_t s = 0; s < stages_; ++s) butterflies(s, true, 0, m / 2);
    store(out, 0, n_);
}

}  // namespace vesh::dsp
