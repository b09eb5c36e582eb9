#pragma once

#include <cstdint>
#include <vector>

#include "dsp/reverb/real_fft_double.h"

namespace vesh::dsp {

// Phase-vocoder pitch shifter for the shimmer path: frames of N samples at
// a hop of N/4 with a periodic Hann window, bins moved to ratio times their
// frequency. A frame is processed on the one sample in N/4 that completes it.
class OctaveShifter {
public:
    // Allocates. N = 2048 up to 64 kHz, 4096 up to 128 kHz, 8192 above.
    void prepare(double fs, double ratio = 2.0);
    void reset();

    double process(double p) {
        input_[static_cast<std::size_t>(fill_)] = static_cast<float>(p);
        const double out = output_[static_cast<std::size_t>(fill_ + hop_ - n_)];
        if (++fill_ == n_) {
            fill_ = n_ - hop_;
            processFrame();
        }
        return out;
    }

    std::int32_t frameSize() const { return n_; }
    std::int32_t hop() const { return hop_; }

private:
    void processFrame();

    double rate_ = 48000.0;
    std::int32_t n_ = 2048;
    std::int32_t hop_ = 512;
    std::int32_t fill_ = 1536;
    double ratio_ = 2.0;
    RealFftDouble fft_;
    std::vector<float> input_, output_;
    std::vector<double> accumulator_;  // 2N
    std::vector<double> frame_, window_;
    std::vector<double> re_, im_, lastPhase_, synthPhase_, magnitude_, frequency_;  // N/2 + 1
};

}  // namespace vesh::dsp
