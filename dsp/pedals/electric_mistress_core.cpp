/*
 * Computes a mono flanger one sample at a time over a circular delay line. Each process call
 * glides range and color, reads one or two interpolated taps, writes the DC-blocked input plus
 * color times the tap back into the line, then mixes the DC-blocked tap with the input. The
 * setters jump their smoothed values until the first process call sets started; later changes
 * glide.
 */
#include "dsp/pedals/electric_mistress_core.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dsp/pedals/glide.h"
#include "dsp/pedals/non_finite_guard.h"
#include "dsp/pedals/output_limiter.h"

namespace {

// 30 ms and a little: the longest sweep (10 ms) with room to spare.
std::size_t lineLength(double rate) {
    // At 48 kHz this gives 1440 + 4 = 1444 slots. The extra four keep length - 2 above readTap's
    // one-sample minimum even when the product rounds to zero.
    const double n = std::round(0.03 * rate);
    return static_cast<std::size_t>(n > 0.0 ? n : 0.0) + 4;
}

}  // namespace

ElectricMistressCore::ElectricMistressCore(double rate) : ElectricMistressCore(rate, std::vector<double>()) {}

// rateHz is declared before lfoIncrement, so its default 0.5 is already set when the division
// runs.
ElectricMistressCore::ElectricMistressCore(double rate, std::vector<double>&& storage)
    : sampleRate(rate),
      line(std::move(storage)),
      smoothCoef(1.0 - std::exp(-100.0 / rate)),
      matrixStep(1.0 / std::max(0.01 * rate, 1.0)),
      lfoIncrement(rateHz / rate) {
    line.assign(lineLength(rate), 0.0);
    const double k = vesh::dsp::FirstOrderHighPass::warpedFrequency(5.0, rate);
    inputBlocker.setWarped(k);
    wetBlocker.setWarped(k);
    mixer.coefficient = vesh::dsp::glideCoefficient(rate);
    mixer.setMix(0.5, 1.0);
    mixer.jumpToTargets();
}

double ElectricMistressCore::readTap(double ms) const noexcept {
    const double length = static_cast<double>(line.size());
    double s = ms * 0.001 * sampleRate;
    if (s > length - 2.0) s = length - 2.0;
    // The negated test also catches NaN. At least one sample of delay keeps slot writeIndex, still
    // holding the oldest sample, out of the blend.
    if (!(s >= 1.0)) s = 1.0;
    double p = static_cast<double>(writeIndex) - s;
    while (p < 0.0) p += length;
    // With 1444 slots, writeIndex 10 and a delay of 19.2 samples, p wraps from -9.2 to 1434.8: 0.2
    // of slot 1434 plus 0.8 of slot 1435.
    const auto i = static_cast<std::size_t>(p);
    const double f = p - static_cast<double>(i);
    const double a = line[i];
    return a + (line[(i + 1) % line.size()] - a) * f;
}

void ElectricMistressCore::setColor(float c) noexcept {
    colorTarget = 1.02 * static_cast<double>(c);
    if (!started) colorSmoothed = colorTarget;
}

void ElectricMistressCore::setMix(float c) noexcept {
    mix = c;
    mixer.setMix(mix, 1.0);
    if (!started) mixer.jumpToTargets();
}

void ElectricMistressCore::clear() noexcept {
    // writeIndex can stay where it is: with the whole line at zero, every position reads silence.
    std::fill(line.begin(), line.end(), 0.0);
    inputBlocker.clear();
    wetBlocker.clear();
}

double ElectricMistressCore::process(double x) noexcept {
    started = true;
    return vesh::dsp::guardNonFinite(
        x,
        [this](double in) {
            vesh::dsp::glideTowards(rangeSmoothed, rangeTarget, smoothCoef);
            vesh::dsp::glideTowards(colorSmoothed, colorTarget, smoothCoef);
            matrixFade += filterMatrix ? matrixStep : -matrixStep;
            // Within rounding of an end it is the end: 480 steps of 1/480 sum
            // to just below 1, and the fade must finish in 10 ms.
            if (matrixFade > 1.0 - 1e-9) matrixFade = 1.0;
            if (matrixFade < 1e-9) matrixFade = 0.0;

            const double heldMs = 0.4 + 9.6 * rangeSmoothed;
            double tap;
            if (matrixFade >= 1.0) {
                tap = readTap(heldMs);
            } else {
                const double tri = lfoPhase < 0.5 ? 2.0 * lfoPhase : 2.0 - 2.0 * lfoPhase;
                // The phase stands still while the matrix is on, so switching it off resumes the
                // sweep where it stopped.
                if (!filterMatrix) {
                    lfoPhase += lfoIncrement;
                    if (lfoPhase >= 1.0) lfoPhase -= 1.0;
                }
                const double sweep = readTap(0.4 + 9.6 * rangeSmoothed * tri);
                tap = matrixFade <= 0.0 ? sweep : sweep + (readTap(heldMs) - sweep) * matrixFade;
            }

            const double h = inputBlocker.processFlushed(in);
            double fb = h + colorSmoothed * tap;
            if (colorSmoothed >= 1.0 && std::fabs(fb) > 0.1) {
                // Above unity loop gain, compress what exceeds 0.1 so the
                // recirculating signal stays bounded.
                const double r = std::fabs(fb) - 0.1;
                // The slope at r = 0 is 0.97 + 0.03 = 1, so the curve joins without a kink.
                // Further out it nears 0.97, and 1.02 * 0.97 = 0.989 makes a loud loop lose level.
                const double m = 0.1 + 0.97 * r + 0.003 * std::tanh(10.0 * r);
                fb = fb < 0.0 ? -m : m;
            }
            line[writeIndex] = std::fabs(fb) < 1e-30 ? 0.0 : fb;
            if (++writeIndex == line.size()) writeIndex = 0;

            const double w = wetBlocker.processFlushed(tap);
            return vesh::dsp::outputLimit(mixer.mix(in, w));
        },
        [this] { clear(); });
}
