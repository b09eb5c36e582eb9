#pragma once

#include <cstdint>

namespace OlvarenVesh {

// A slot's three-band tone: low shelf 150 Hz, peak 425 Hz (Q 0.7), high
// shelf 1800 Hz, gains in dB gliding towards their targets. Coefficients are
// recomputed at most every 16 samples and not at all while flat.
class ToneStack {
public:
    static constexpr int kUpdateInterval = 16;

    struct Biquad {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;
        double tick(double x) {
            const double y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    void setSampleRate(double rate);
    // Gains in dB for bass, middle and treble.
    void setTargets(double bassDb, double middleDb, double trebleDb);
    // Current gains = targets, states zeroed, coefficients recomputed.
    void reset();
    void process(float* samples, int count);

    double currentGain(int band) const { return current_[band]; }
    double targetGain(int band) const { return target_[band]; }

private:
    void glide();
    void updateCoefficients();

    double sampleRate_ = 48000.0;
    double smoothing_ = 0.5;
    double target_[3] = {0.0, 0.0, 0.0};
    double current_[3] = {0.0, 0.0, 0.0};
    Biquad filters_[3];
    std::int32_t countdown_ = 0;
    bool cleared_ = true;
};

}  // namespace OlvarenVesh
