#include "dsp/conv/fft_stage.h"

#include <algorithm>

#include "dsp/conv/complex_product.h"
#include "dsp/conv/fft_complex.h"

namespace vesh::dsp::cab_detail {

FftStage::FftStage(const std::vector<double>& taps, int blockSize)
    : blockSize_(blockSize),
      partitions_(std::max(1, static_cast<int>((taps.size() + static_cast<std::size_t>(blockSize) - 1) /
                                               static_cast<std::size_t>(blockSize)))) {
    const auto block = static_cast<std::size_t>(blockSize);
    const std::size_t size = 2 * block;
    kernels_.assign(static_cast<std::size_t>(partitions_), Spectrum(size));
    for (std::size_t i = 0; i < kernels_.size(); ++i) {
        for (std::size_t j = 0; j < block; ++j) {
            const std::size_t tap = i * block + j;
            if (tap < taps.size()) kernels_[i][j] = taps[tap];
        }
        fftComplex(kernels_[i], false);
    }
    ring_.assign(static_cast<std::size_t>(partitions_), Spectrum(size));
    overlap_.assign(block, 0.0);
    inputBlock_.assign(block, 0.0);
    outputBlock_.assign(block, 0.0);
    accumulator_.assign(size, {});
}

void FftStage::processBlock() {
    const auto block = static_cast<std::size_t>(blockSize_);
    const std::size_t size = 2 * block;

    Spectrum& slot = ring_[static_cast<std::size_t>(ringPosition_)];
    std::fill(slot.begin(), slot.end(), std::complex<double>());
    for (std::size_t j = 0; j < block; ++j) slot[j] = inputBlock_[j];
    fftComplex(slot, false);

    std::fill(accumulator_.begin(), accumulator_.end(), std::complex<double>());
    for (int i = 0; i < partitions_; ++i) {
        int k = (ringPosition_ - i) % partitions_;
        if (k < 0) k += partitions_;
        const Spectrum& kernel = kernels_[static_cast<std::size_t>(i)];
        const Spectrum& input = ring_[static_cast<std::size_t>(k)];
        for (std::size_t j = 0; j < size; ++j) accumulator_[j] += complexProduct(kernel[j], input[j]);
    }
    fftComplex(accumulator_, true);

    for (std::size_t j = 0; j < block; ++j) {
        outputBlock_[j] = overlap_[j] + accumulator_[j].real();
        overlap_[j] = accumulator_[block + j].real();
    }
    ringPosition_ = (ringPosition_ + 1) % partitions_;
}

}  // namespace vesh::dsp::cab_detail
