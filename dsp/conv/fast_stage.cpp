/*
 * Convolves block by block with tap spectra that the constructor computes once. Both schedules
 * share the ring of input spectra, the accumulator and the partition loop, but processBlock writes
 * the output being read while finishBlock writes the spare one. Products can build up over several
 * calls because the accumulator is cleared only after a backward transform, which is also the
 * point where the ring advances.
 */
#include "dsp/conv/fast_stage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vesh::dsp::cab_detail {

// The partition count rounds up: 960 taps in blocks of 64 give 15 partitions, 961 give 16. With no
// taps, one all-zero partition remains, so the modulo by partitions_ stays valid.
FastStage::FastStage(const float* taps, int tapCount, int blockSize)
    : blockSize_(blockSize),
      size_(2 * blockSize),
      partitions_(std::max(1, (tapCount + blockSize - 1) / blockSize)),
      fft_(RealFft::create(2 * blockSize)) {
    const auto n = static_cast<std::size_t>(size_);
    const auto p = static_cast<std::size_t>(partitions_);
    kernels_ = RealFft::allocate(p * n);
    ring_ = RealFft::allocate(p * n);
    window_ = RealFft::allocate(n);
    accumulator_ = RealFft::allocate(n);
    scratch_ = RealFft::allocate(n);
    output_ = RealFft::allocate(static_cast<std::size_t>(blockSize));
    spareOutput_ = RealFft::allocate(static_cast<std::size_t>(blockSize));
    if (!fft_ || !kernels_ || !ring_ || !window_ || !accumulator_ || !scratch_ || !output_ || !spareOutput_)
        throw std::bad_alloc();
    front_ = output_.get();
    back_ = spareOutput_.get();
    std::fill(front_, front_ + blockSize, 0.0f);
    std::fill(back_, back_ + blockSize, 0.0f);

    // The backward transform is unscaled: 1/N goes into the kernel.
    const float scale = 1.0f / static_cast<float>(size_);
    for (int i = 0; i < partitions_; ++i) {
        std::fill(scratch_.get(), scratch_.get() + n, 0.0f);
        // Taps fill only the first half of the 2B points; the zero second half keeps wrap-around
        // out of the output half that backwardInto copies.
        for (int j = 0; j < blockSize_; ++j) {
            const int tap = i * blockSize_ + j;
            if (tap < tapCount) scratch_[static_cast<std::size_t>(j)] = taps[tap] * scale;
        }
        fft_->forward(scratch_.get(), kernels_.get() + static_cast<std::size_t>(i) * n);
    }
    std::fill(scratch_.get(), scratch_.get() + n, 0.0f);
}

void FastStage::processBlock(const float* newest) {
    transformNewest(newest);
    prepareSlice(0, 1);  // whatever the owner did not run ahead
    // Partition 0 is the only product that needs the block just transformed. The others read older
    // ring slots, which is why they could run before it arrived.
    fft_->multiplyAccumulate(ring_.get() + static_cast<std::size_t>(ringPosition_) * static_cast<std::size_t>(size_),
                             kernels_.get(), accumulator_.get(), 1.0f);
    backwardInto(front_);
    prepared_ = 1;
}

void FastStage::transformNewest(const float* newest) {
    const auto block = static_cast<std::size_t>(blockSize_);
    float* window = window_.get();
    std::memcpy(window, window + block, block * sizeof(float));
    std::memcpy(window + block, newest, block * sizeof(float));
    fft_->forward(window, ring_.get() + static_cast<std::size_t>(ringPosition_) * static_cast<std::size_t>(size_));
}

// Must run after the block's last product: it consumes the accumulator, then moves ringPosition_
// to the oldest slot, which the next block overwrites.
void FastStage::backwardInto(float* out) {
    const auto block = static_cast<std::size_t>(blockSize_);
    float* acc = accumulator_.get();
    fft_->backward(acc, scratch_.get());
    std::memcpy(out, scratch_.get() + block, block * sizeof(float));
    ringPosition_ = (ringPosition_ + 1) % partitions_;
    std::fill(acc, acc + size_, 0.0f);
}

void FastStage::transformBlock(const float* newest) {
    transformNewest(newest);
    multiplied_ = 0;
}

void FastStage::multiplyPartitions(int& next, int end) {
    // Partition i meets the input spectrum i blocks older than the one at
    // ringPosition_.
    const auto n = static_cast<std::size_t>(size_);
    float* acc = accumulator_.get();
    for (; next < end; ++next) {
        // With 4 partitions and ringPosition_ 1, partition 3 gives (1 - 3) % 4 = -2, corrected to
        // slot 2, written three blocks ago.
        int k = (ringPosition_ - next) % partitions_;
        if (k < 0) k += partitions_;
        fft_->multiplyAccumulate(ring_.get() + static_cast<std::size_t>(k) * n,
                                 kernels_.get() + static_cast<std::size_t>(next) * n, acc, 1.0f);
    }
}

// A slice runs everything up to its end, so skipped slices are caught up. With 26 partitions,
// slices 0, 4, ..., 24 of 26 end at 1, 5, ..., 25, leaving one product for finishBlock.
void FastStage::multiplySlice(int slice, int slices) {
    multiplyPartitions(multiplied_, static_cast<int>(static_cast<long long>(partitions_) * (slice + 1) / slices));
}

void FastStage::finishBlock() {
    multiplyPartitions(multiplied_, partitions_);
    backwardInto(back_);
}

// Partition 0 is excluded from the split: 9 partitions in 4 slices end at 3, 5, 7 and 9. A slice
// whose end is already passed does nothing.
void FastStage::prepareSlice(int slice, int slices) {
    // ringPosition_ is where the next block will be written.
    multiplyPartitions(prepared_, 1 + static_cast<int>(static_cast<long long>(partitions_ - 1) * (slice + 1) / slices));
}

}  // namespace vesh::dsp::cab_detail
