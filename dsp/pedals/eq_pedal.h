/*
 * Holds the normalised parameters of all bands in one flat array and runs the enabled bands in
 * series. setParam stores a value and redesigns just the band it belongs to, while onPrepare
 * clears the states and redesigns them all for the new rate. designBand is the one place where
 * normalised values become type, Hz, dB, q and slope.
 */
#pragma once

#include <cmath>

#include "dsp/pedals/clamp_unit.h"
#include "dsp/pedals/eq_band.h"
#include "dsp/pedals/pedal.h"

namespace vesh::dsp::detail {

// Parametric EQ: Bands independent bands in series, six normalised
// parameters each (enable, type, freq, gain, q, slope). A parameter change
// redesigns its band at once, without smoothing or state reset.
template <int Bands = 8>
class EqPedal final : public PedalBase {
public:
    static constexpr int kFieldsPerBand = 6;
    static constexpr int kParams = Bands * kFieldsPerBand;
    enum Field { kEnable = 0, kType = 1, kFreq = 2, kGain = 3, kQ = 4, kSlope = 5 };

    using Band = EqBand;

    // These defaults repeat those of the parameter table and must change with them. No band is
    // designed yet, but all start disabled, so the signal passes.
    EqPedal() {
        for (int b = 0; b < Bands; ++b) {
            float* p = params_ + b * kFieldsPerBand;
            p[kEnable] = 0.0f;
            p[kType] = 0.0f;
            p[kFreq] = 0.5f;
            p[kGain] = 0.5f;
            p[kQ] = 0.453f;
            p[kSlope] = 0.0f;
        }
    }

    int numParams() const override { return kParams; }

    void setParam(int index, float value) override {
        if (index < 0 || index >= kParams) return;
        // The value is stored as given; designBand clamps it on use. Index 15 redesigns band 15 /
        // 6 = 2, the third.
        params_[index] = value;
        designBand(index / kFieldsPerBand);
    }

    void onPrepare(double rate) override {
        // The rate must be stored first, because designBand reads it.
        rate_ = rate;
        for (auto& band : bands_) band.clear();
        for (int b = 0; b < Bands; ++b) designBand(b);
    }

    double processImpl(double x) override {
        for (auto& band : bands_) {
            if (band.enabled) x = band.process(x);
        }
        return x;
    }

    void designBand(int b) noexcept {
        const float* p = params_ + b * kFieldsPerBand;
        const double type = clamp01(p[kType]);
        const double slope = clamp01(p[kSlope]);
        // Rounding picks the nearest choice: 0.3 gives 2.4 and so type 2, the high shelf.
        int t = static_cast<int>(std::lround(8.0 * type));
        int s = static_cast<int>(std::lround(4.0 * slope));
        t = t < 0 ? 0 : (t > kEqTypeCount - 1 ? kEqTypeCount - 1 : t);
        // The upper limit of 4 also keeps the cascade within the band's eight sections.
        s = s < 0 ? 0 : (s > kEqSlopeCount - 1 ? kEqSlopeCount - 1 : s);
        // Equal knob steps give equal frequency ratios: 0.5 is 20 * sqrt(1000), about 632 Hz.
        const double f = 20.0 * std::pow(1000.0, clamp01(p[kFreq]));
        const double g = 60.0 * clamp01(p[kGain]) - 30.0;
        const double q = 0.025 * std::pow(1600.0, clamp01(p[kQ]));
        Band& band = bands_[b];
        band.design(t, f, g, q, s, rate_);
        band.enabled = clamp01(p[kEnable]) >= 0.5;
    }

    const Band& band(int b) const { return bands_[b]; }
    double designRate() const { return rate_; }

private:
    static double clamp01(float v) noexcept { return static_cast<double>(clampUnit(v)); }

    // Parameters set before onPrepare are designed at this rate, then again at the real one.
    double rate_ = 44100.0;
    Band bands_[Bands];
    float params_[kParams];
};

}  // namespace vesh::dsp::detail
