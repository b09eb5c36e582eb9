#pragma once

#include <cstdint>
#include <vector>

#include "dsp/conv/real_fft_double.h"

namespace vesh::dsp {

// Phase-vocoder pitch shifter for the shimmer path: frames of N samples at
// a hop of N/4 with a periodic Hann window, bins moved to ratio times their
// frequency. The work of a frame is spread evenly over the hop that follows
// it, so every sample costs about the same; its result plays one hop later
// than a frame computed at once would (latency() samples more).
class OctaveShifter {
public:
    // Allocates. N = 2048 up to 64 kHz, 4096 up to 128 kHz, 8192 above.
    void prepare(double fs, double ratio = 2.0);
    void reset();

    double process(double p) {
        ring_[static_cast<std::size_t>(write_)] = static_cast<float>(p);
        write_ = (write_ + 1) & ringMask_;
        const double out = playing_[static_cast<std::size_t>(playPos_++)];
        if (++fill_ == hop_) {
            fill_ = 0;
            startFrame();
        }
        work(budget_);
        return out;
    }

    std::int32_t frameSize() const { return n_; }
    std::int32_t hop() const { return hop_; }
    // Delay added by spreading a frame over its hop.
    std::int32_t latency() const { return hop_; }

private:
    enum Step : std::int32_t {
        kWindow,
        kLoad,
        kReorder,
        kForwardStages,
        kSplit,
        kAnalyse,
        kSynthesise,
        kUnsplit,
        kInverseReorder,
        kInverseStages,
        kStore,
        kOverlapAdd,
        kOutput,
        kShift,
        kDone
    };

    void startFrame();
    // Runs about `units` of work of the current frame.
    void work(std::int64_t units);
    // Elements and cost per element of a step (a butterfly step counts one
    // stage; the stage index advances inside it).
    std::int32_t stepCount(std::int32_t step) const;
    static std::int32_t stepCost(std::int32_t step);
    void runStep(std::int32_t step, std::int32_t from, std::int32_t to);

    double rate_ = 48000.0;
    std::int32_t n_ = 2048;
    std::int32_t hop_ = 512;
    double ratio_ = 2.0;
    RealFftDouble fft_;
    // The last 2N input samples: a frame stays readable while the next hop
    // is written.
    std::vector<float> ring_;
    std::int32_t ringMask_ = 0;
    std::int32_t write_ = 0;
    std::int32_t fill_ = 0;
    std::int32_t frameStart_ = 0;
    // The hop being played and the one being computed.
    std::vector<float> playing_, next_;
    std::int32_t playPos_ = 0;
    std::int32_t step_ = kDone;
    std::int32_t stage_ = 0;
    std::int32_t pos_ = 0;
    std::int64_t budget_ = 1;
    std::vector<double> accumulator_;  // N
    std::vector<double> frame_, window_;
    std::vector<double> re_, im_, lastPhase_, synthPhase_, magnitude_, frequency_;  // N/2 + 1
};

}  // namespace vesh::dsp
