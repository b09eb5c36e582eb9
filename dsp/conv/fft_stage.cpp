/*
 * Convolves one full input block at a time by overlap-add in the frequency domain. The constructor
 * turns the taps into partition spectra; tick() fills the input block, reads the previous result
 * from the same positions and calls processBlock() when the block is full. Input history lives in
 * the ring as spectra, and the second half of each inverse transform is carried over to the next
 * block.
 */
#include "dsp/conv/fft_stage.h"

#include <algorithm>
#include <cassert>

namespace vesh::dsp::cab_detail {

FftStage::FftStage(const std::vector<double>& taps, int blockSize)
    : blockSize_(blockSize),
      partitions_(std::max(1, static_cast<int>((taps.size() + static_cast<std::size_t>(blockSize) - 1) /
                                               static_cast<std::size_t>(blockSize)))) {
    const auto block = static_cast<std::size_t>(blockSize);
    const std::size_t size = 2 * block;
    const bool prepared = fft_.prepare(static_cast<std::int32_t>(size));
    assert(prepared);
    (void)prepared;
    const Spectrum empty{std::vector<double>(block + 1, 0.0), std::vector<double>(block + 1, 0.0)};
    time_.assign(size, 0.0);
    kernels_.assign(static_cast<std::size_t>(partitions_), empty);
    for (std::size_t i = 0; i < kernels_.size(); ++i) {
        for (std::size_t j = 0; j < block; ++j) {
            const std::size_t tap = i * block + j;
            // Past the last tap the partition is padded with zeros. The second half of time_ also
            // has to be zero here, as it was assigned above.
            time_[j] = tap < taps.size() ? taps[tap] : 0.0;
        }
        fft_.forward(time_.data(), kernels_[i].re.data(), kernels_[i].im.data());
    }
    ring_.assign(static_cast<std::size_t>(partitions_), empty);
    overlap_.assign(block, 0.0);
    inputBlock_.assign(block, 0.0);
    outputBlock_.assign(block, 0.0);
    std::fill(time_.begin(), time_.end(), 0.0);
    accumulator_ = empty;
}

// Expects inputBlock_ to be complete and replaces the whole of outputBlock_, so it may run only
// once every old output sample has been read.
void FftStage::processBlock() {
    const auto block = static_cast<std::size_t>(blockSize_);
    const std::size_t bins = block + 1;

    // Zero-padded to 2B, so a block convolved with a partition does not wrap.
    std::copy(inputBlock_.begin(), inputBlock_.end(), time_.begin());
    std::fill(time_.begin() + static_cast<std::ptrdiff_t>(block), time_.end(), 0.0);
    Spectrum& slot = ring_[static_cast<std::size_t>(ringPosition_)];
    fft_.forward(time_.data(), slot.re.data(), slot.im.data());

    double* accRe = accumulator_.re.data();
    double* accIm = accumulator_.im.data();
    std::fill(accRe, accRe + bins, 0.0);
    std::fill(accIm, accIm + bins, 0.0);
    for (int i = 0; i < partitions_; ++i) {
        // Partition i needs the input from i blocks ago. With 3 partitions and ringPosition_ 0,
        // partition 1 gives -1, corrected to slot 2, the one written just before.
        int k = (ringPosition_ - i) % partitions_;
        if (k < 0) k += partitions_;
        const Spectrum& kernel = kernels_[static_cast<std::size_t>(i)];
        const Spectrum& input = ring_[static_cast<std::size_t>(k)];
        const double* kr = kernel.re.data();
        const double* ki = kernel.im.data();
        const double* xr = input.re.data();
        const double* xi = input.im.data();
        for (std::size_t j = 0; j < bins; ++j) {
            accRe[j] += kr[j] * xr[j] - ki[j] * xi[j];
            accIm[j] += kr[j] * xi[j] + ki[j] * xr[j];
        }
    }
    fft_.inverse(accRe, accIm, time_.data());

    // The first half completes this block together with the tail saved last time; the second half
    // becomes the next tail. The old overlap must be read before it is replaced.
    for (std::size_t j = 0; j < block; ++j) {
        outputBlock_[j] = overlap_[j] + time_[j];
        overlap_[j] = time_[block + j];
    }
    ringPosition_ = (ringPosition_ + 1) % partitions_;
}

}  // namespace vesh::dsp::cab_detail
