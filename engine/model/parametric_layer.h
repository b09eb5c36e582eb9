#pragma once

#include <array>
#include <memory>

#include "engine/model/cond_conv1x1.h"
#include "engine/model/film_conv.h"
#include "sdk/nam/activations.h"
#include "sdk/nam/conv1d.h"
#include "sdk/nam/conv1x1.h"
#include "sdk/nam/gating_activations.h"
#include "sdk/nam/wavenet_config.h"

namespace vesh {

// The FiLM sites of a layer, in the order they appear in the weight stream
// and in the registration list.
enum FilmSite {
    kConvPreFilm,
    kConvPostFilm,
    kInputMixinPreFilm,
    kInputMixinPostFilm,
    kActivationPreFilm,
    kActivationPostFilm,
    kLayer1x1PostFilm,
    kHead1x1PostFilm,
    kFilmSiteCount
};

// One layer's settings: the array's values with this layer's kernel size,
// dilation, activations and gating mode.
struct ParametricLayerParams {
    int conditionSize = 1;
    int channels = 1;
    int bottleneck = 1;
    int kernelSize = 1;
    int dilation = 1;
    nam::activations::ActivationConfig activation;
    nam::activations::ActivationConfig secondaryActivation;
    nam::wavenet::GatingMode gatingMode = nam::wavenet::GatingMode::None;
    int groupsInput = 1;
    int groupsInputMixin = 1;
    nam::wavenet::Layer1x1Params layer1x1;
    nam::wavenet::Head1x1Params head1x1;
    std::array<nam::wavenet::FiLMParams, kFilmSiteCount> film{};
};

// What every layer of a block sees: the audio row x and, only when some
// array uses input_mixin_pre_film, the full condition matrix [x; knobs].
struct BlockCondition {
    const float* x = nullptr;
    const nam::Matrix* full = nullptr;
};

class ParametricLayer {
public:
    enum Gating { kNoGating = 0, kGated = 1, kBlended = 2 };

    nam::Conv1D conv;                                // channels -> convOut, dilated
    std::unique_ptr<CondConv1x1> inputMixin;         // condition -> convOut
    std::unique_ptr<nam::Conv1x1> layer1x1;          // bottleneck -> channels
    std::unique_ptr<nam::Conv1x1> head1x1;           // bottleneck -> head1x1 out
    nam::activations::Activation::Ptr activation;
    int gatingMode = kNoGating;
    int bottleneck = 0;
    int convOut = 0;
    bool headIsZ = false;
    std::unique_ptr<nam::gating_activations::GatingActivation> gating;
    std::unique_ptr<nam::gating_activations::BlendingActivation> blending;
    std::array<std::unique_ptr<FilmConv>, kFilmSiteCount> film;

    int channels = 0;
    int conditionSize = 0;
    int headRows = 0;  // head1x1 out_channels or bottleneck

    // Scratch, sized by prepare.
    nam::Matrix z;             // convOut x maxBlock
    nam::Matrix output;        // channels x maxBlock
    nam::Matrix headOutput;    // headRows x maxBlock (unused when headIsZ)
    nam::Matrix convPreOut;    // channels x maxBlock, conv_pre_film only
    nam::Matrix mixinOut;      // convOut x maxBlock, input mixin FiLM only
    nam::Matrix modCondition;  // conditionSize x maxBlock, input_mixin_pre_film only

    long numWeights() const;
    // Dilated conv, input mixin, layer 1x1, head 1x1, active FiLM sites.
    void setWeights(std::vector<float>::const_iterator& weights);
    // Sizes the convolutions (histories cleared) and zero-fills the scratch.
    void prepare(int maxBlock);

    // One block of n samples; input is channels rows.
    void process(const nam::Matrix& input, const BlockCondition& condition, int n);
    // The rows this layer adds to its array's head accumulator.
    const nam::Matrix& head() const { return headIsZ ? z : headOutput; }
};

// Throws std::runtime_error (or the NAM core's exceptions) in the order of
// the layer's checks.
std::unique_ptr<ParametricLayer> makeParametricLayer(const ParametricLayerParams& params);

}  // namespace vesh
