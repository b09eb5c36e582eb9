#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "sdk/nam/activations.h"
#include "sdk/nam/conv1d.h"
#include "sdk/nam/conv1x1.h"
#include "sdk/nam/film.h"
#include "sdk/nam/gating_activations.h"
#include "sdk/nam/wavenet_config.h"
#include "sdk/nam/wavenet_fast_layers.h"

namespace nam::wavenet {

// One residual layer: dilated convolution plus input mixin, activation (optionally gated or blended),
// layer 1x1 back into the residual stream, head output to the array's head accumulator, FiLM sites.
class Layer {
public:
    Layer(const LayerArrayParams& params, size_t index);

    long numWeights() const;
    void setWeights(std::vector<float>::const_iterator& w);
    void setMaxBufferSize(int maxBlock);

    // input: channels x n, condition: conditionSize x n.
    void process(ConstMatrixView input, ConstMatrixView condition, int numFrames);

    const Matrix& output() const { return next_; }  // channels x maxBlock
    ConstMatrixView headOutput() const;            // headInputSize x maxBlock
    Conv1D& conv() { return conv_; }
    const Conv1x1& mixin() const { return mixin_; }
    const Conv1x1* layer1x1() const { return layer1x1_ ? &*layer1x1_ : nullptr; }

private:
    int channels_, bottleneck_, convOut_;
    GatingMode gating_;
    Conv1D conv_;
    Conv1x1 mixin_;
    std::optional<Conv1x1> layer1x1_, head1x1_;
    activations::Activation::Ptr activation_;
    std::optional<gating_activations::GatingActivation> gate_;
    std::optional<gating_activations::BlendingActivation> blend_;
    std::unique_ptr<FiLM> convPre_, convPost_, mixinPre_, mixinPost_, actPre_, actPost_, layer1x1Post_, head1x1Post_;
    Matrix z_, next_;
};

// Rechannel, layers, and the head rechannel over the summed head outputs.
class LayerArray {
public:
    // kernels: play the layers on FastLayers on that path when it supports the shape.
    LayerArray(const LayerArrayParams& params, KernelPath kernels);

    long numWeights() const;
    void setWeights(std::vector<float>::const_iterator& w);
    void setMaxBufferSize(int maxBlock);

    // previousHead: the previous array's head output (headInputSize rows), or nullptr for the first array.
    void process(ConstMatrixView input, ConstMatrixView condition, const Matrix* previousHead, int numFrames);

    const Matrix& layerOutput() const { return fast_ ? fast_->output() : layers_.back().output(); }
    const Matrix& headOutput() const { return headRechannel_.output(); }
    int receptiveField() const;  // frames of past input it reads
    // The kernels the layers run on (chosen when the weights are set).
    KernelPath kernelPath() const { return fast_ ? kernels_ : KernelPath::Generic; }
    std::vector<Layer>& layers() { return layers_; }
    Conv1D& headRechannel() { return headRechannel_; }

private:
    LayerArrayParams params_;
    Conv1x1 rechannel_;
    std::vector<Layer> layers_;
    std::unique_ptr<FastLayers> fast_;
    Conv1D headRechannel_;
    Matrix headAccum_;
    int headIn_;
    int receptiveField_ = 0;
    int maxBlock_ = 1;
    KernelPath kernels_;
};

}  // namespace nam::wavenet
