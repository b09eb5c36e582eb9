#include "tools/make-ir-pack/cab_ir_synth.h"

#include <algorithm>
#include <cmath>

namespace vesh::irpack {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSpeedOfSound = 343.0;  // m/s
constexpr double kMetresPerInch = 0.0254;

// splitmix64: the same numbers on every platform and library.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }
};

struct Resonance {
    double frequency;  // Hz
    double decayMs;
    double gain;
    double phase;
    bool treble;  // falls with the offset from the cone centre
};

}  // namespace

double onsetSamples(double distanceIn, int sampleRate) {
    return std::max(0.0, distanceIn) * kMetresPerInch / kSpeedOfSound * sampleRate;
}

std::vector<double> synthCabIr(const CabIrShape& shape) {
    Random random{shape.seed};
    const double lengthMs = shape.lengthMs > 0 ? shape.lengthMs : random.between(20.0, 50.0);
    const int rate = shape.sampleRate;
    const auto length = static_cast<size_t>(std::lround(lengthMs * 1e-3 * rate));
    const double nyquistGuard = 0.45 * rate;

    std::vector<Resonance> resonances = {
        {random.between(80, 130), random.between(7, 12), random.between(0.8, 1.0), 0, false},
        {random.between(180, 320), random.between(4, 7), random.between(0.4, 0.6), 0, false},
        {random.between(500, 900), random.between(2.5, 4), random.between(0.4, 0.7), 0, false},
        {random.between(1500, 2500), random.between(1.2, 2), random.between(0.5, 0.8), 0, true},
        {random.between(3000, 4500), random.between(0.6, 1.1), random.between(0.4, 0.6), 0, true},
        {random.between(5000, 7000), random.between(0.3, 0.6), random.between(0.2, 0.4), 0, true},
    };
    for (auto& r : resonances) r.phase = random.between(0, 2 * kPi);

    const double trebleGain =
        std::exp(-std::max(0.0, shape.offsetIn) / 1.5) * (1.0 - 0.7 * std::clamp(shape.darkness, 0.0, 1.0));
    // The cone transient: noise through a one-pole low-pass whose corner
    // falls as the microphone moves off the centre.
    const double corner = std::min(nyquistGuard, 1500.0 + 6500.0 * trebleGain);
    const double pole = std::exp(-2 * kPi * corner / rate);

    const double onset = onsetSamples(shape.distanceIn, rate);
    std::vector<double> ir(length, 0.0);
    double lowPassed = 0;
    for (size_t k = 0; k < length; ++k) {
        const double t = (static_cast<double>(k) - onset) / rate;  // seconds since the onset
        const double noise = random.between(-1, 1);
        if (t < 0) continue;
        double sample = 0;
        for (const auto& r : resonances) {
            if (r.frequency >= nyquistGuard) continue;
            const double gain = r.treble ? r.gain * trebleGain : r.gain;
            sample += gain * std::exp(-t / (r.decayMs * 1e-3)) * std::sin(2 * kPi * r.frequency * t + r.phase);
        }
        lowPassed = (1 - pole) * noise + pole * lowPassed;
        sample += 0.8 * std::exp(-t / 0.4e-3) * lowPassed;
        // Rise over the first few samples so the onset is a slope, not a step.
        sample *= std::min(1.0, t * rate / 3.0 + 0.25);
        ir[k] = sample;
    }

    const size_t fade = std::min(length, static_cast<size_t>(2e-3 * rate));
    for (size_t i = 0; i < fade; ++i)
        ir[length - 1 - i] *= 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(fade));

    double peak = 0;
    for (double s : ir) peak = std::max(peak, std::abs(s));
    if (peak > 0)
        for (double& s : ir) s *= 0.8 / peak;
    return ir;
}

}  // namespace vesh::irpack
