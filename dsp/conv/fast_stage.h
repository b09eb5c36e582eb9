#pragma once

#include <memory>
#include <utility>

#include "dsp/conv/real_fft.h"

namespace vesh::dsp::cab_detail {

// Uniformly partitioned overlap-save convolver in single precision on the
// real FFT: each block of B new samples is transformed together with the
// block before it (N = 2B points), multiplied with the last P input spectra
// and transformed back; the upper half of the circular result is the valid
// linear part. The output block is read over the next B samples, so the
// stage answers B samples late.
//
// Every partition but the first multiplies spectra that are known a whole
// block before they are needed, so an owner may run those products ahead in
// slices (prepareSlice) between two blocks; processBlock then only
// transforms, adds the first partition and transforms back, which keeps the
// stage's work per block boundary small on long IRs.
//
// A stage placed one block later than its lateness needs (its first tap at
// 2B) can instead spread a whole block's work over the B samples after its
// input: transformBlock at the boundary, multiplySlice in between,
// finishBlock before the next boundary, and swapOutput at that boundary makes
// the result output(). No block boundary then carries both transforms.
class FastStage {
public:
    FastStage(const float* taps, int tapCount, int blockSize);

    int blockSize() const { return blockSize_; }
    int partitionCount() const { return partitions_; }
    const float* output() const { return front_; }

    // newest: the B newest input samples.
    void processBlock(const float* newest);
    // Slice `slice` of `slices` of the next block's products of partitions
    // 1 .. P-1 (the slices in any order before the next processBlock; any
    // left out run there).
    void prepareSlice(int slice, int slices);

    // The spread schedule (not mixed with processBlock on one stage).
    // newest: the B newest input samples, transformed into the ring.
    void transformBlock(const float* newest);
    // Slice `slice` of `slices` of that block's products, partitions 0 .. P-1.
    void multiplySlice(int slice, int slices);
    // The products left over and the backward transform, into the output
    // that swapOutput() shows next.
    void finishBlock();
    void swapOutput() { std::swap(front_, back_); }

private:
    // The window moved on by `newest` and its spectrum into the ring.
    void transformNewest(const float* newest);
    // Partitions next .. end - 1 into the accumulator; next ends at end.
    void multiplyPartitions(int& next, int end);
    // The accumulated spectrum back into out (B samples); the ring moves on.
    void backwardInto(float* out);

    int blockSize_;
    int size_;
    int partitions_;
    int ringPosition_ = 0;
    // Partitions 1 .. prepared_ - 1 of the next block are in accumulator_.
    int prepared_ = 1;
    std::unique_ptr<RealFft> fft_;
    AlignedFloats kernels_;  // P spectra of N floats
    AlignedFloats ring_;     // P input spectra of N floats
    AlignedFloats window_;   // previous block, then the newest
    AlignedFloats accumulator_;
    AlignedFloats scratch_;
    AlignedFloats output_;   // B floats
    // The spread schedule's outputs: front_ is read, back_ is being made.
    AlignedFloats spareOutput_;
    float* front_ = nullptr;
    float* back_ = nullptr;
    int multiplied_ = 0;
};

}  // namespace vesh::dsp::cab_detail
