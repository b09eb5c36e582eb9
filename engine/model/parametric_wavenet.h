#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/model/cond_conv1x1.h"
#include "engine/model/fused_net.h"
#include "engine/model/parametric_layer_array.h"
#include "engine/model/prewarm_state.h"
#include "sdk/nam/conv1d.h"
#include "sdk/nam/wavenet_head.h"

namespace vesh {

// The knob-conditioned WaveNet that plays one amp model. Its condition input
// is [audio, knob 1, ..., knob P]; the knob columns of every condition
// convolution are folded into per-row terms that change only with the knobs.
// Not thread-safe: one thread uses a network at a time.
class ParametricWaveNet {
public:
    static constexpr int kMaxKnobs = 16;

    // Builds the net from a NAM WaveNet config, the model's weights and its
    // sample rate, or throws std::exception. Afterwards the knobs are 0, the
    // net is prepared for blocks of 512 and not prewarmed.
    ParametricWaveNet(const nlohmann::json& config, std::vector<float> weights, double sampleRate);
    ~ParametricWaveNet();
    ParametricWaveNet(const ParametricWaveNet&) = delete;
    ParametricWaveNet& operator=(const ParametricWaveNet&) = delete;

    int knobCount() const { return knobCount_; }
    double sampleRate() const { return sampleRate_; }
    int maxBlock() const { return maxBlock_; }
    int receptiveField() const { return receptiveField_; }
    float headScale() const { return headScale_; }
    bool isPrewarmed() const { return prewarmed_; }
    bool hasPostStackHead() const { return head_ != nullptr; }
    // The P current knob values.
    const float* knobValues() const { return knobs_; }
    FusedNet* fusedKernel() const { return fused_.get(); }
    // Takes ownership of a fused network as is; sizing, knobs and prewarm are
    // the caller's.
    void adoptFusedKernel(std::unique_ptr<FusedNet> net) { fused_ = std::move(net); }

    // Every condition convolution (first rechannel, input mixins, FiLM sites)
    // and every dilated or head-rechannel convolution, in registration order.
    const std::vector<CondConv1x1*>& conditionConvs() const { return conditionConvs_; }
    const std::vector<nam::Conv1D*>& convs() const { return convs_; }
    const std::vector<std::unique_ptr<ParametricLayerArray>>& layerArrays() const { return arrays_; }

    // Sizes every buffer for blocks of up to maxBlock samples (at least 1),
    // clears the histories and the prewarmed state.
    void prepare(int maxBlock);
    // P values; recomputes every knob term and forwards to the fused network.
    void setKnobs(const float* knobs);
    // The same without the fused network.
    void setGraphKnobs(const float* knobs);

    // n samples with constant knobs; a call longer than maxBlock() plays in
    // pieces of maxBlock() (the buffers hold no more). n <= 0 does nothing.
    void process(const float* in, float* out, int n);
    // n samples while the knobs move linearly to newKnobs, which they equal
    // afterwards; in pieces like process(). n <= 0 does nothing and the
    // knobs stay.
    void processKnobRamp(const float* in, float* out, int n, const float* newKnobs);
    // The body of both: 1 to maxBlock() samples, else nothing.
    void processBlock(const float* in, float* out, int n);

    // Runs exactly receptiveField() samples of silence and keeps the settled
    // state.
    void prewarm();
    // Returns every history to the settled state; nothing before a prewarm.
    void reset();
    bool exportState(PrewarmState* state);
    bool importState(const PrewarmState& state);

private:
    // One piece of processKnobRamp: 1 to maxBlock() samples.
    void rampBlock(const float* in, float* out, int n, const float* newKnobs);
    void readWeights(std::vector<float> weights);
    void registerConvolutions();

    int knobCount_ = 0;
    double sampleRate_ = 48000.0;
    int maxBlock_ = 1;
    int receptiveField_ = 1;
    bool prewarmed_ = false;
    bool fullCondition_ = false;
    float headScale_ = 1.0f;
    float knobs_[kMaxKnobs] = {};
    float targetKnobs_[kMaxKnobs] = {};
    bool inRamp_ = false;

    std::vector<std::unique_ptr<ParametricLayerArray>> arrays_;
    std::unique_ptr<nam::wavenet::Head> head_;

    nam::Matrix headInput_;          // head in_channels x maxBlock
    std::vector<float> audio_;       // maxBlock
    nam::Matrix condition_;          // (P + 1) x maxBlock, full-condition nets only
    std::vector<float> silence_;     // maxBlock
    std::vector<float> prewarmOut_;  // maxBlock

    std::vector<CondConv1x1*> conditionConvs_;
    std::vector<nam::Conv1D*> convs_;

    std::unique_ptr<FusedNet> fused_;

    bool snapshotValid_ = false;
    int snapshotBlock_ = 0;
    float snapshotKnobs_[kMaxKnobs] = {};
    std::vector<float> snapshotHistory_;
};

}  // namespace vesh
