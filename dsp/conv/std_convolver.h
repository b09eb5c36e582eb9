#pragma once

#include <memory>
#include <vector>

#include "dsp/conv/cab_convolver.h"
#include "dsp/conv/partitioned_tail.h"

namespace vesh::dsp::cab_detail {

// The built-in convolver, in double precision on any x86-64: taps 0..63 as
// a direct dot product over the newest 64 inputs, every later tap in a
// partitioned FFT tail (blocks 64 to 512) whose latency the stage delays
// absorb.
class StdConvolver final : public CabConvolver {
public:
    explicit StdConvolver(const std::vector<double>& ir);

    void process(float* io, int n) override;

    int headLength() const { return headLength_; }
    // Null when the IR has at most 64 taps.
    const PartitionedTail* tail() const { return tail_.get(); }

private:
    static constexpr int kHead = 64;

    int headLength_;
    std::vector<double> head_;  // reversed: head_[k] = tap headLength - 1 - k
    std::unique_ptr<PartitionedTail> tail_;
    // The newest 64 inputs written twice (p and p + 64) so they always lie
    // contiguous below history_[p + 64].
    std::vector<double> history_;
    int position_ = 0;
};

}  // namespace vesh::dsp::cab_detail
