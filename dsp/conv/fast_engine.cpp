#include "dsp/conv/fast_engine.h"

#include <algorithm>
#include <cstring>

namespace vesh::dsp::cab_detail {

FastEngine::FastEngine(const std::vector<double>& ir) {
    const std::vector<float> taps(ir.begin(), ir.end());
    const int length = static_cast<int>(taps.size());
    for (int k = 0; k < std::min(length, kHead); ++k) head_[k] = taps[static_cast<std::size_t>(k)];
    if (length > kHead) near_ = std::make_unique<FastStage>(taps.data() + kHead, std::min(length, kFarStart) - kHead, kNearBlock);
    if (length > kFarStart) far_ = std::make_unique<FastStage>(taps.data() + kFarStart, length - kFarStart, kFarBlock);
}

FastEngine::~FastEngine() {
    far_.reset();
    near_.reset();
}

void FastEngine::process(float* io, int n) {
    int done = 0;
    while (done < n) {
        const int inBlock = static_cast<int>(counter_ % kNearBlock);
        const int chunk = std::min(kNearBlock - inBlock, n - done);
        processHead(io + done, chunk);
        done += chunk;
        if (counter_ % kNearBlock == 0) {
            if (near_) near_->processBlock(nearBlock_);
            if (far_) {
                // The block that just ended is read from the next boundary
                // on: its products over the eight 64-sample boundaries after
                // it, the first and the last, which also carry the forward
                // and the backward transform, with a quarter share each (what
                // levels the boundaries on the long IRs, measured). The
                // products run in the same order whatever the slicing, so
                // the sum is the same bit for bit.
                constexpr int kSteps = kFarBlock / kNearBlock;
                const int step = static_cast<int>(counter_ % kFarBlock / kNearBlock);
                if (step == 0) {
                    far_->swapOutput();
                    far_->transformBlock(farBlock_);
                }
                if (step < kSteps - 1)
                    far_->multiplySlice(4 * step, 4 * kSteps - 6);
                else
                    far_->finishBlock();
            }
        }
    }
}

void FastEngine::processHead(float* io, int c) {
    const auto q = counter_;
    const auto bytes = static_cast<std::size_t>(c) * sizeof(float);
    std::memcpy(nearBlock_ + q % kNearBlock, io, bytes);
    std::memcpy(farBlock_ + q % kFarBlock, io, bytes);
    std::memcpy(window_ + (kHead - 1), io, bytes);

    fastHeadAvx2(head_, window_, headOut_, c);
    std::memmove(window_, window_ + c, (kHead - 1) * sizeof(float));

    const float* nearOut = near_ ? near_->output() + q % kNearBlock : nullptr;
    const float* farOut = far_ ? far_->output() + q % kFarBlock : nullptr;
    for (int i = 0; i < c; ++i) {
        float y = headOut_[i];
        if (nearOut) y += nearOut[i];
        if (farOut) y += farOut[i];
        io[i] = y;
    }
    counter_ += static_cast<std::uint64_t>(c);
}

void makeFastEngine(const std::vector<double>& ir, std::unique_ptr<FastEngine>& engine) {
    engine = std::make_unique<FastEngine>(ir);
}

}  // namespace vesh::dsp::cab_detail
