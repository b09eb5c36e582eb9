#pragma once

#include <memory>
#include <vector>

#include "dsp/conv/fft_stage.h"

namespace vesh::dsp::cab_detail {

// The taps behind a direct head, in FFT stages of growing block size
// (F, F, 2F, 4F, ... below the largest block M, then blocks of M). Each
// stage is delayed so that its block latency plus its delay equals F plus
// its offset: with a head of F taps in front, the whole is latency-free.
class PartitionedTail {
public:
    PartitionedTail(const std::vector<double>& taps, int firstBlock, int largestBlock);

    void addStage(int offset, int blockSize, const std::vector<double>& taps);

    // One input sample in, the tail's output for it out.
    double tick(double x) {
        double sum = 0.0;
        for (std::size_t s = 0; s < stages_.size(); ++s) {
            double v = stages_[s]->tick(x);
            if (delays_[s]) v = delays_[s]->exchange(v);
            sum += v;
        }
        return sum;
    }

    std::size_t stageCount() const { return stages_.size(); }
    const FftStage& stage(std::size_t i) const { return *stages_[i]; }
    // Null where the stage needs no delay.
    const StageDelay* delay(std::size_t i) const { return delays_[i].get(); }

private:
    int firstBlock_;
    std::vector<std::unique_ptr<FftStage>> stages_;
    std::vector<std::unique_ptr<StageDelay>> delays_;
};

}  // namespace vesh::dsp::cab_detail
