/*
 * Chains layers into one array and carries two signals through it: the layer output, passed from
 * each layer to the next, and a running sum of layer heads. The first array starts from the
 * condition and a zero sum; a later one starts from the previous array's output and head output.
 * The head rechannel turns the finished sum into this array's head output. Arrays must therefore
 * run in order, each with the same n.
 */
#include "engine/model/parametric_layer_array.h"

#include <stdexcept>

namespace vesh {

std::unique_ptr<ParametricLayerArray> makeParametricLayerArray(const nam::wavenet::LayerArrayParams& params,
                                                               bool first) {
    auto array = std::make_unique<ParametricLayerArray>();
    ParametricLayerArray& a = *array;
    a.first = first;
    a.channels = params.channels;
    a.headIn = params.headInputSize();
    if (first)
        a.conditionRechannel = std::make_unique<CondConv1x1>(params.inputSize, params.channels, false, 1);
    else
        a.rechannel = std::make_unique<nam::Conv1x1>(params.inputSize, params.channels, false, 1);
    a.headRechannel =
        nam::Conv1D(a.headIn, params.headSize, params.headKernelSize, params.headBias, params.headDilation, 1);

    // One settings object is reused for all layers. The loop has to assign every per-layer field
    // on each pass, or a layer would inherit the value of the one before it.
    ParametricLayerParams lp;
    lp.conditionSize = params.conditionSize;
    lp.channels = params.channels;
    lp.bottleneck = params.bottleneck;
    lp.groupsInput = params.groupsInput;
    lp.groupsInputMixin = params.groupsInputMixin;
    lp.layer1x1 = params.layer1x1;
    lp.head1x1 = params.head1x1;
    // The order must match the FilmSite enum, because makeParametricLayer looks up this array by
    // site index.
    lp.film = {params.convPreFilm,        params.convPostFilm,       params.inputMixinPreFilm,
               params.inputMixinPostFilm, params.activationPreFilm,  params.activationPostFilm,
               params.layer1x1PostFilm,   params.head1x1PostFilm};
    for (size_t j = 0; j < params.numLayers(); ++j) {
        // The at() calls throw std::out_of_range when one of these lists is shorter than the layer
        // count.
        lp.kernelSize = params.kernelSizes.at(j);
        lp.dilation = params.dilations.at(j);
        lp.activation = params.activations.at(j);
        lp.gatingMode = params.gatingModes.at(j);
        lp.secondaryActivation = params.secondaryActivations.at(j);
        a.layers.push_back(makeParametricLayer(lp));
    }
    // arrayOutput() takes layers.back() and the network takes layers.front(), so an array without
    // layers must never be returned.
    if (a.layers.empty()) throw std::runtime_error("ParametricWaveNet: layer array without layers");
    return array;
}

long ParametricLayerArray::numWeights() const {
    long n = conditionRechannel ? conditionRechannel->numWeights() : rechannel->numWeights();
    for (const auto& layer : layers) n += layer->numWeights();
    return n + headRechannel.numWeights();
}

void ParametricLayerArray::setWeights(std::vector<float>::const_iterator& weights) {
    if (conditionRechannel)
        conditionRechannel->setWeights(weights);
    else
        rechannel->setWeights(weights);
    for (auto& layer : layers) layer->setWeights(weights);
    headRechannel.setWeights(weights);
}

void ParametricLayerArray::prepare(int maxBlock) {
    if (rechannel) rechannel->setMaxBufferSize(maxBlock);
    headRechannel.setMaxBufferSize(maxBlock);
    for (auto& layer : layers) layer->prepare(maxBlock);
    // Later arrays use the output buffer inside rechannel, so this one gets zero rows there.
    rechannelOut = nam::Matrix::Zero(first ? channels : 0, maxBlock);
    headAccum = nam::Matrix::Zero(headIn, maxBlock);
}

}  // namespace vesh

namespace vesh {

void ParametricLayerArray::process(const ParametricLayerArray* previous, const BlockCondition& condition, int n) {
    const nam::Matrix* layerIn;
    if (first) {
        conditionRechannel->process(condition.x, n, rechannelOut.data(), rechannelOut.rows());
        layerIn = &rechannelOut;
        headAccum.leftCols(n).setZero();
    } else {
        rechannel->process(previous->arrayOutput().leftCols(n), n);
        layerIn = &rechannel->output();
        // The copy needs equal row counts, which the network's constructor checks before it builds
        // the arrays.
        headAccum.leftCols(n) = previous->headOutput().leftCols(n);
    }
    for (auto& layer : layers) {
        layer->process(*layerIn, condition, n);
        headAccum.leftCols(n) += layer->head().leftCols(n);
        // Points at the layer's own buffer, so the next layer reads it without a copy.
        layerIn = &layer->output;
    }
    headRechannel.process(headAccum.leftCols(n), n);
}

}  // namespace vesh
