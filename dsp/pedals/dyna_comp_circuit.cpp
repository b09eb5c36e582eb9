#include "dsp/pedals/dyna_comp_circuit.h"

#include "dsp/pedals/clamp_unit.h"

#include <cmath>
#include <numbers>

#include "dsp/pedals/glide.h"
#include "dsp/pedals/non_finite_guard.h"
#include "dsp/pedals/output_limiter.h"

using vesh::dsp::clampUnit;

DynaCompCircuit::DynaCompCircuit(double rate) noexcept
    : sampleRate(rate),
      smoothCoef(1.0 - std::exp(-100.0 / rate)),
      inputFilter(15000.0, 10e-9, rate),
      outputFilter(4700.0, 1e-9, rate),
      recoverPole(std::exp(-1.0 / (1.5 * rate))),
      fallPole(std::exp(-1.0 / (0.004 * rate))) {
    setCoupling(0.5);
}

// The corner moves with the knob every sample of a glide, so K skips the
// tangent (the corner is far below Nyquist, where tan(x) ~ x).
void DynaCompCircuit::setCoupling(double output) noexcept {
    coupling.setWarped(std::numbers::pi * couplingCornerHz(output) / sampleRate);
}

void DynaCompCircuit::setOutput(float value) noexcept {
    const float v = clampUnit(value);
    outTarget = v;
    if (started) return;
    outSmoothed = v;
    setCoupling(v);
}

void DynaCompCircuit::clear() noexcept {
    inputFilter.reset(sampleRate);
    outputFilter.reset(sampleRate);
    envGain = 0.5;
    coupling.clear();
}

double DynaCompCircuit::process(double x) noexcept {
    started = true;
    return vesh::dsp::guardNonFinite(
        x,
        [this](double in) {
            vesh::dsp::glideTowards(sensSmoothed, sensTarget, smoothCoef);
            if (vesh::dsp::glideTowards(outSmoothed, outTarget, smoothCoef)) setCoupling(outSmoothed);
            const double lp = inputFilter.process(in);
            const double u = (in + 0.6 * (in - lp)) * (1.0 + 9.0 * sensSmoothed * envGain);
            const double v = outputFilter.process(u);
            // The detector sees the amplified signal, so the next sample's
            // gain follows the level this gain produced.
            const double r = 1.0 / (1.0 + 6.0 * std::fabs(v));
            envGain = r + (envGain - r) * (r >= envGain ? recoverPole : fallPole);
            const double hp = coupling.process(v);
            return vesh::dsp::outputLimit(2.0 * outSmoothed * hp);
        },
        [this] { clear(); });
}
