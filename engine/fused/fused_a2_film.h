#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/fused/fused_layer.h"
#include "engine/model/fused_net.h"

namespace vesh {

// The fused form of the amp models' one topology: a single layer array of 23
// dilated layers with C = 3 or 8 channels, LeakyReLU 0.01, a layer 1x1, a
// 16-tap head and optional FiLM at conv_post and activation_pre. Weights sit
// in flat tables, every knob-dependent value is folded into per-row terms,
// and each layer keeps its input in a mirrored power-of-two ring, so that a
// pass of up to maxBlock() samples runs in 8-sample AVX2/FMA vectors.
//
// Construction and the state calls run on any processor; the passes
// (process, processKnobRamp, prewarm) need AVX2 and FMA, which the caller
// checks first with nam::kernel::cpuHasAvx2Fma().
template <int C>
class FusedA2Film final : public FusedNet {
    static_assert(C == 3 || C == 8, "the fused topology has 3 or 8 channels");

public:
    static constexpr int kSettledCount = (kFusedLayerCount + 1) * C;

    // Reads the model's whole weight list in the order the generic graph
    // consumes it. Throws std::runtime_error "weight stream exhausted" or
    // "weight count mismatch: ..." on a list of the wrong length. Afterwards
    // the knobs are 0 and passes are 512 samples long.
    FusedA2Film(int knobCount, bool film, const std::vector<float>& weights);

    int channels() const override { return C; }
    int knobCount() const override { return knobCount_; }
    int receptiveField() const override { return receptiveField_; }
    int maxBlock() const override { return maxBlock_; }
    void setMaxBlock(int n) override;
    void setKnobs(const float* knobs) override;
    void process(const float* in, float* out, int n) override;
    void processKnobRamp(const float* in, float* out, int n, const float* newKnobs) override;
    void prewarm() override;
    void reset() override;
    bool isPrewarmed() const override { return prewarmed_; }
    // Settled values: C per layer in layer order, then C for the head.
    bool exportState(int* block, std::vector<float>* knobs, std::vector<float>* settled) override;
    // Accepted only for the current maxBlock(), the current knobs bit for bit
    // and kSettledCount values; otherwise false and nothing changes.
    bool importState(int block, const std::vector<float>& knobs, const std::vector<float>& settled) override;

    bool film() const { return film_; }
    float headScale() const { return headScale_; }
    const float* knobs() const { return knobs_; }
    // Row length of the pass buffers and of every history mirror.
    int paddedLength() const { return padded_; }
    const FusedLayer<C>& layer(int i) const { return layers_[static_cast<std::size_t>(i)]; }

    // Knob terms for `knobs` into inputTermsOut (C values) and every layer's
    // terms, or its ramp terms with toRampBank.
    void computeTerms(const float* knobs, float* inputTermsOut, bool toRampBank);
    // One pass of 1 to maxBlock() samples with constant knobs; in may be out.
    void runBlock(const float* in, float* out, int n);
    // One pass of 1 to maxBlock() samples ramping the knobs to targetKnobs.
    void rampTo(const float* in, float* out, int n, const float* targetKnobs);
    // The pass inside rampTo: the terms move along their deltas.
    void runRampBlock(const float* in, float* out, int n);

private:
    void runPass(const float* in, float* out, int n, bool ramp);
    void clearDeltas();

    std::int32_t knobCount_ = 0;
    bool film_ = false;
    std::int32_t receptiveField_ = 1;
    std::int32_t maxBlock_ = 0;
    std::int32_t padded_ = 0;
    bool prewarmed_ = false;
    float rampStep_ = 1.0f;
    float knobs_[kFusedMaxKnobs] = {};
    float inputAudio_[C] = {};
    float inputKnob_[C][kFusedMaxKnobs] = {};
    float inputTerms_[C] = {};
    float inputTermDeltas_[C] = {};
    std::array<FusedLayer<C>, kFusedLayerCount> layers_{};
    float headWeights_[kFusedHeadTaps][kFusedRowPad<C>] = {};
    float headBias_ = 0.0f;
    float headScale_ = 1.0f;
    std::vector<float> headHistory_;
    std::int32_t headRingSize_ = 0;
    std::int32_t headStride_ = 0;
    std::int32_t headPosition_ = 0;
    float headSettled_[C] = {};
    std::int32_t prewarmBlock_ = 0;
    float prewarmKnobs_[kFusedMaxKnobs] = {};
    std::vector<float> residual_;
    std::vector<float> headSum_;
    std::vector<float> inputCopy_;
    std::vector<float> outputStaging_;
    std::vector<float> silence_;
    std::vector<float> prewarmOutput_;
};

extern template class FusedA2Film<3>;
extern template class FusedA2Film<8>;

}  // namespace vesh
