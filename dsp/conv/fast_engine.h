#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/conv/fast_stage.h"

namespace vesh::dsp::cab_detail {

// Single-precision zero-latency convolution in three parts: taps 0..63
// directly (AVX2/FMA), taps 64..1023 in a stage of 64-sample blocks, taps
// from 1024 on in a stage of 512-sample blocks. The near stage answers
// exactly as late as the IR position of its first tap; the far stage starts
// a block later than its own lateness needs, and spends that block on its
// work in eight steps (the forward transform at the first 64-sample
// boundary, the backward transform at the last, the products over all eight,
// the first and the last with a quarter share), so no boundary carries both
// transforms of a long IR and the boundaries weigh about the same. Needs AVX2
// and FMA.
class FastEngine {
public:
    static constexpr int kHead = 64;
    static constexpr int kNearBlock = 64;
    static constexpr int kFarBlock = 512;
    // First tap of the far stage.
    static constexpr int kFarStart = 2 * kFarBlock;

    explicit FastEngine(const std::vector<double>& ir);
    ~FastEngine();

    void process(float* io, int n);
    // c samples that stay inside one 64-sample block.
    void processHead(float* io, int c);

    const FastStage* nearStage() const { return near_.get(); }
    const FastStage* farStage() const { return far_.get(); }

private:
    alignas(32) float head_[kHead] = {};
    // The last 63 inputs, then room for one chunk: the window of the head
    // sum without a copy of the history.
    alignas(32) float window_[kHead - 1 + kHead] = {};
    alignas(32) float nearBlock_[kNearBlock] = {};
    alignas(32) float farBlock_[kFarBlock] = {};
    alignas(32) float headOut_[kHead] = {};
    std::unique_ptr<FastStage> near_;
    std::unique_ptr<FastStage> far_;
    std::uint64_t counter_ = 0;
};

// The 64-tap direct sum: out[i] = sum_k taps[k] * window[63 + i - k] for
// i < c, window holding 63 + c samples. AVX2/FMA.
void fastHeadAvx2(const float* taps, const float* window, float* out, int c);

void makeFastEngine(const std::vector<double>& ir, std::unique_ptr<FastEngine>& engine);

}  // namespace vesh::dsp::cab_detail
