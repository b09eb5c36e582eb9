#pragma once

#include <cstddef>
#include <vector>

#include "dsp/conv/real_fft_double.h"

namespace vesh::dsp::cab_detail {

// One uniformly partitioned overlap-add convolver in double precision: the
// taps are cut into P partitions of B, each held as a 2B-point spectrum, and
// every full input block is multiplied with the last P input spectra. The
// block computed now is read out over the next B samples, so the stage
// answers B samples late; its owner places it so that this lateness equals
// the IR position of its first tap.
class FftStage {
public:
    // blockSize: a power of two, at least 2.
    FftStage(const std::vector<double>& taps, int blockSize);

    int blockSize() const { return blockSize_; }
    int partitionCount() const { return partitions_; }

    // Feeds one sample and returns one output sample (the value read out
    // before this sample is stored, so the stage's delay is B).
    double tick(double x) {
        const double v = outputBlock_[static_cast<std::size_t>(position_)];
        inputBlock_[static_cast<std::size_t>(position_)] = x;
        if (++position_ == blockSize_) {
            processBlock();
            position_ = 0;
        }
        return v;
    }

    void processBlock();

private:
    // A 2B-point real spectrum: bins 0..B.
    struct Spectrum {
        std::vector<double> re, im;
    };

    int blockSize_;
    int partitions_;
    RealFftDouble fft_;
    std::vector<Spectrum> kernels_;
    std::vector<Spectrum> ring_;
    std::vector<double> overlap_;
    std::vector<double> inputBlock_;
    std::vector<double> outputBlock_;
    // 2B samples: the zero-padded input block, then the inverse transform.
    std::vector<double> time_;
    Spectrum accumulator_;
    // Input and output positions always move together: one counter.
    int position_ = 0;
    int ringPosition_ = 0;
};

// A fixed delay line of D > 0 samples.
class StageDelay {
public:
    explicit StageDelay(std::size_t length) : ring_(length, 0.0) {}

    std::size_t length() const { return ring_.size(); }

    // Returns the sample stored D calls ago and stores v.
    double exchange(double v) {
        const double out = ring_[index_];
        ring_[index_] = v;
        if (++index_ == ring_.size()) index_ = 0;
        return out;
    }

private:
    std::vector<double> ring_;
    std::size_t index_ = 0;
};

}  // namespace vesh::dsp::cab_detail
