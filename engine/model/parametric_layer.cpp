/*
 * Turns one layer's settings into convolutions, activations and FiLM modulators, then loads and
 * sizes them. makeParametricLayer allocates the parts, setWeights fills them from a shared cursor,
 * and prepare allocates the scratch matrices that process writes into. Weight count, load order
 * and scratch shapes all depend on which optional parts exist, so a part added in one method needs
 * its counterpart in the others. prepare has to run before process, because the scratch matrices
 * are empty until then.
 */
#include "engine/model/parametric_layer.h"

#include <stdexcept>
#include <string>

namespace vesh {

namespace {

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error("ParametricWaveNet: " + message); }

// Number of signal rows at a site, which is the width its FiLM convolution modulates. Before the
// activation that is convOut, after it only bottleneck rows are left. It reads channels, convOut
// and headRows from the layer, so those must be set before the FiLM loop runs.
int filmSize(FilmSite site, const ParametricLayer& layer) {
    switch (site) {
        case kConvPreFilm: return layer.channels;
        case kConvPostFilm: return layer.convOut;
        case kInputMixinPreFilm: return layer.conditionSize;
        case kInputMixinPostFilm: return layer.convOut;
        case kActivationPreFilm: return layer.convOut;
        case kActivationPostFilm: return layer.bottleneck;
        case kLayer1x1PostFilm: return layer.channels;
        case kHead1x1PostFilm: return layer.headRows;
        case kFilmSiteCount: break;
    }
    return 0;
}

}  // namespace

std::unique_ptr<ParametricLayer> makeParametricLayer(const ParametricLayerParams& p) {
    using nam::wavenet::GatingMode;
    auto layer = std::make_unique<ParametricLayer>();
    ParametricLayer& l = *layer;
    l.channels = p.channels;
    l.conditionSize = p.conditionSize;
    l.gatingMode = p.gatingMode == GatingMode::Gated     ? ParametricLayer::kGated
                   : p.gatingMode == GatingMode::Blended ? ParametricLayer::kBlended
                                                         : ParametricLayer::kNoGating;
    l.bottleneck = p.bottleneck;
    // Gating and blending take twice the rows they give back, so a bottleneck of 8 needs a convOut
    // of 16; without gating it stays 8.
    l.convOut = l.gatingMode == ParametricLayer::kNoGating ? p.bottleneck : 2 * p.bottleneck;

    l.inputMixin = std::make_unique<CondConv1x1>(p.conditionSize, l.convOut, false, p.groupsInputMixin);
    l.activation = nam::activations::Activation::get(p.activation);
    l.conv = nam::Conv1D(p.channels, l.convOut, p.kernelSize, true, p.dilation, p.groupsInput);
    if (!l.activation) fail("unsupported activation");

    if (p.layer1x1.active) {
        l.layer1x1 = std::make_unique<nam::Conv1x1>(p.bottleneck, p.channels, true, p.layer1x1.groups);
    } else {
        if (p.bottleneck != p.channels)
            fail("when layer1x1.active is false, bottleneck (" + std::to_string(p.bottleneck) +
                 ") must equal channels (" + std::to_string(p.channels) + ")");
        if (p.film[kLayer1x1PostFilm].active) fail("layer1x1_post_film cannot be active when layer1x1 is not active");
    }
    if (p.head1x1.active) {
        l.head1x1 = std::make_unique<nam::Conv1x1>(p.bottleneck, p.head1x1.outChannels, true, p.head1x1.groups);
    } else if (p.film[kHead1x1PostFilm].active) {
        fail("head1x1_post_film requires head1x1");
    }
    l.headRows = p.head1x1.active ? p.head1x1.outChannels : p.bottleneck;
    // With neither a head 1x1 nor gating, z already has exactly headRows rows after the
    // activation, so head() can return it directly and no copy is needed.
    l.headIsZ = !p.head1x1.active && l.gatingMode == ParametricLayer::kNoGating;

    if (l.gatingMode != ParametricLayer::kNoGating) {
        auto secondary = nam::activations::Activation::get(p.secondaryActivation);
        if (!secondary) fail("unsupported activation");
        if (l.gatingMode == ParametricLayer::kGated)
            l.gating = std::make_unique<nam::gating_activations::GatingActivation>(l.activation, secondary,
                                                                                   p.bottleneck);
        else
            l.blending = std::make_unique<nam::gating_activations::BlendingActivation>(l.activation, secondary,
                                                                                       p.bottleneck);
    }

    // An inactive site keeps a null entry in film; the other methods test that pointer to decide
    // whether the site exists.
    for (int s = 0; s < kFilmSiteCount; ++s) {
        const auto site = static_cast<FilmSite>(s);
        const nam::wavenet::FiLMParams& f = p.film[static_cast<size_t>(s)];
        if (!f.active) continue;
        if (site == kLayer1x1PostFilm && !l.layer1x1) continue;
        if (site == kHead1x1PostFilm && !l.head1x1) continue;
        l.film[static_cast<size_t>(s)] = std::make_unique<FilmConv>(p.conditionSize, filmSize(site, l), f.shift, f.groups);
    }
    return layer;
}

// Has to count the same parts that setWeights reads: the network sizes its padded weight buffer
// from this sum.
long ParametricLayer::numWeights() const {
    long n = conv.numWeights() + inputMixin->numWeights();
    if (layer1x1) n += layer1x1->numWeights();
    if (head1x1) n += head1x1->numWeights();
    for (const auto& f : film)
        if (f) n += f->conv().numWeights();
    return n;
}

// Leaves the cursor on the first weight after this layer, where the next reader starts. The order
// is part of the model format; swapping two steps would load wrong values while the total count
// still matched.
void ParametricLayer::setWeights(std::vector<float>::const_iterator& weights) {
    conv.setWeights(weights);
    inputMixin->setWeights(weights);
    if (layer1x1) layer1x1->setWeights(weights);
    if (head1x1) head1x1->setWeights(weights);
    for (auto& f : film)
        if (f) f->conv().setWeights(weights);
}

// inputMixin and the FiLM convolutions are not sized here; the network prepares them through its
// registered list.
void ParametricLayer::prepare(int maxBlock) {
    conv.setMaxBufferSize(maxBlock);
    if (layer1x1) layer1x1->setMaxBufferSize(maxBlock);
    if (head1x1) head1x1->setMaxBufferSize(maxBlock);
    z = nam::Matrix::Zero(convOut, maxBlock);
    output = nam::Matrix::Zero(channels, maxBlock);
    headOutput = nam::Matrix::Zero(headIsZ ? 0 : headRows, maxBlock);
    convPreOut = nam::Matrix::Zero(film[kConvPreFilm] ? channels : 0, maxBlock);
    // Without a FiLM on the input mixin, process adds the mixin straight into z, so mixinOut can
    // stay at zero rows.
    const bool mixinFilm = film[kInputMixinPreFilm] || film[kInputMixinPostFilm];
    mixinOut = nam::Matrix::Zero(mixinFilm ? convOut : 0, maxBlock);
    modCondition = nam::Matrix::Zero(film[kInputMixinPreFilm] ? conditionSize : 0, maxBlock);
}

}  // namespace vesh
