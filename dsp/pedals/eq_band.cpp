/*
 * Turns one band's settings into filter coefficients. EqBand::design limits frequency and q,
 * derives the shared terms, then fills one or more biquad sections, or the one-pole gain for the
 * gentlest cuts. It sets type, onePole and sectionCount together, because EqBand::process picks
 * its path from them. Filter states and the enabled flag are left alone.
 */
#include "dsp/pedals/eq_band.h"

#include <cmath>
#include <numbers>

namespace vesh::dsp::detail {

void designLowShelf(EqBiquad& s, double c, double alpha, double a) noexcept {
    // a must be positive for the root; design gets it from a power of ten, so a cut in dB gives a
    // value between 0 and 1.
    const double k = 2.0 * std::sqrt(a) * alpha;
    s.set(a * ((a + 1.0) - (a - 1.0) * c + k), 2.0 * a * ((a - 1.0) - (a + 1.0) * c), a * ((a + 1.0) - (a - 1.0) * c - k),
          (a + 1.0) + (a - 1.0) * c + k, -2.0 * ((a - 1.0) + (a + 1.0) * c), (a + 1.0) + (a - 1.0) * c - k);
}

void designHighShelf(EqBiquad& s, double c, double alpha, double a) noexcept {
    const double k = 2.0 * std::sqrt(a) * alpha;
    s.set(a * ((a + 1.0) + (a - 1.0) * c + k), -2.0 * a * ((a - 1.0) + (a + 1.0) * c), a * ((a + 1.0) + (a - 1.0) * c - k),
          (a + 1.0) - (a - 1.0) * c + k, 2.0 * ((a - 1.0) - (a + 1.0) * c), (a + 1.0) - (a - 1.0) * c - k);
}

void EqBand::design(int bandType, double freqHz, double gainDb, double q, int slope, double rate) noexcept {
    type = bandType;
    sampleRate = rate;
    double f = freqHz;
    // Staying below half the rate keeps sin(w) and so alpha positive. At 44.1 kHz a request for 20
    // kHz becomes 19845 Hz.
    if (f > 0.45 * rate) f = 0.45 * rate;
    if (f < 10.0) f = 10.0;
    if (q < 0.01) q = 0.01;
    const double w = 2.0 * std::numbers::pi * f / rate;
    const double c = std::cos(w);
    const double s = std::sin(w);
    const double alpha = s / (2.0 * q);
    // Dividing by 40 gives the square root of the linear gain. The bell peaks at alpha * a over
    // alpha / a, which is a squared: 20 dB gives a = 3.162 and a peak of 10.
    const double a = std::pow(10.0, gainDb / 40.0);
    onePole = false;
    sectionCount = 1;
    // Slopes 1, 2, 3 and 4 give 1, 2, 4 and 8 sections. Slope must not exceed 4, since the
    // sections array holds eight.
    const int cascade = slope >= 1 ? 1 << (slope - 1) : 1;
    EqBiquad& first = sections[0];
    switch (bandType) {
        case kEqBell:
            first.set(1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a);
            break;
        case kEqLowShelf:
            designLowShelf(first, c, alpha, a);
            break;
        case kEqHighShelf:
            designHighShelf(first, c, alpha, a);
            break;
        case kEqLowCut:
        case kEqHighCut:
            if (slope <= 0) {
                onePole = true;
                sectionCount = 0;
                // The tangent compensates for the frequency warping of the trapezoidal integrator
                // in EqBand::process, so the corner lands on f.
                const double t = std::tan(std::numbers::pi * f / rate);
                onePoleG = t / (1.0 + t);
                break;
            }
            sectionCount = cascade;
            // The sections share one q, and each has gain q at f, so the corner level multiplies:
            // q 0.5 over two sections gives 0.25.
            for (int i = 0; i < cascade; ++i) {
                if (bandType == kEqLowCut) {
                    sections[i].set((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
                } else {
                    sections[i].set((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
                }
            }
            break;
        case kEqNotch:
            sectionCount = cascade;
            for (int i = 0; i < cascade; ++i) sections[i].set(1.0, -2.0 * c, 1.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
            break;
        case kEqBandPass:
            first.set(alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
            break;
        case kEqTiltShelf: {
            // Dividing by 80 halves the gain in dB for each shelf. A setting of +12 dB lowers the
            // lows by 6 dB and raises the highs by 6 dB.
            sectionCount = 2;
            const double half = std::pow(10.0, gainDb / 80.0);
            designLowShelf(sections[0], c, alpha, 1.0 / half);
            designHighShelf(sections[1], c, alpha, half);
            break;
        }
        case kEqAllpass:
        // An unknown type also lands here. The numerator mirrors the denominator, so only the
        // phase changes.
        default:
            first.set(1.0 - alpha, -2.0 * c, 1.0 + alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
            break;
    }
}

}  // namespace vesh::dsp::detail
