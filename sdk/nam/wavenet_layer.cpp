#include "sdk/nam/wavenet_layer.h"

#include <stdexcept>

namespace nam::wavenet {

namespace {

std::unique_ptr<FiLM> makeFilm(const FiLMParams& p, int conditionSize, int dim) {
    if (!p.active) return nullptr;
    return std::make_unique<FiLM>(conditionSize, dim, p.shift, p.groups);
}

}  // namespace

Layer::Layer(const LayerArrayParams& p, size_t index)
    : channels_(p.channels),
      bottleneck_(p.bottleneck),
      convOut_(p.convOutChannels(index)),
      gating_(p.gatingModes[index]),
      conv_(p.channels, convOut_, p.kernelSizes[index], true, p.dilations[index], p.groupsInput),
      mixin_(p.conditionSize, convOut_, false, p.groupsInputMixin) {
    activation_ = activations::Activation::get(p.activations[index]);
    if (!activation_) throw std::runtime_error("unsupported activation");
    if (p.layer1x1.active) layer1x1_.emplace(p.bottleneck, p.channels, true, p.layer1x1.groups);
    if (p.head1x1.active) head1x1_.emplace(p.bottleneck, p.head1x1.outChannels, true, p.head1x1.groups);
    if (gating_ != GatingMode::None) {
        auto secondary = activations::Activation::get(p.secondaryActivations[index]);
        if (gating_ == GatingMode::Gated)
            gate_.emplace(activation_, secondary, p.bottleneck);
        else
            blend_.emplace(activation_, secondary, p.bottleneck);
    }
    const int cs = p.conditionSize;
    convPre_ = makeFilm(p.convPreFilm, cs, p.channels);
    convPost_ = makeFilm(p.convPostFilm, cs, convOut_);
    mixinPre_ = makeFilm(p.inputMixinPreFilm, cs, cs);
    mixinPost_ = makeFilm(p.inputMixinPostFilm, cs, convOut_);
    actPre_ = makeFilm(p.activationPreFilm, cs, convOut_);
    actPost_ = makeFilm(p.activationPostFilm, cs, p.bottleneck);
    if (layer1x1_) layer1x1Post_ = makeFilm(p.layer1x1PostFilm, cs, p.channels);
    if (head1x1_) head1x1Post_ = makeFilm(p.head1x1PostFilm, cs, p.head1x1.outChannels);
    setMaxBufferSize(1);
}

long Layer::numWeights() const {
    long n = conv_.numWeights() + mixin_.numWeights();
    if (layer1x1_) n += layer1x1_->numWeights();
    if (head1x1_) n += head1x1_->numWeights();
    for (const auto* f : {&convPre_, &convPost_, &mixinPre_, &mixinPost_, &actPre_, &actPost_, &layer1x1Post_, &head1x1Post_})
        if (*f) n += (*f)->numWeights();
    return n;
}

void Layer::setWeights(std::vector<float>::const_iterator& w) {
    conv_.setWeights(w);
    mixin_.setWeights(w);
    if (layer1x1_) layer1x1_->setWeights(w);
    if (head1x1_) head1x1_->setWeights(w);
    for (auto* f : {&convPre_, &convPost_, &mixinPre_, &mixinPost_, &actPre_, &actPost_, &layer1x1Post_, &head1x1Post_})
        if (*f) (*f)->setWeights(w);
}

void Layer::setMaxBufferSize(int maxBlock) {
    conv_.setMaxBufferSize(maxBlock);
    mixin_.setMaxBufferSize(maxBlock);
    if (layer1x1_) layer1x1_->setMaxBufferSize(maxBlock);
    if (head1x1_) head1x1_->setMaxBufferSize(maxBlock);
    for (auto* f : {&convPre_, &convPost_, &mixinPre_, &mixinPost_, &actPre_, &actPost_, &layer1x1Post_, &head1x1Post_})
        if (*f) (*f)->setMaxBufferSize(maxBlock);
    z_ = Matrix::Zero(convOut_, maxBlock);
    next_ = Matrix::Zero(channels_, maxBlock);
}

ConstMatrixView Layer::headOutput() const {
    if (head1x1_) return head1x1_->output();
    return z_.topRows(bottleneck_);
}

void Layer::process(ConstMatrixView input, ConstMatrixView condition, int n) {
    const Matrix* convInput = nullptr;
    if (convPre_) {
        convPre_->process(input, condition, n);
        convInput = &convPre_->output();
    }
    auto z = z_.leftCols(n);
    if (!convPost_ && !mixinPre_ && !mixinPost_) {
        // Common case: the input mixin joins the dilated convolution's product, written straight into z.
        const kernel::MatTerm mix = mixin_.term(condition.data(), condition.outerStride());
        if (convInput)
            conv_.processInto(*convInput, n, z_.data(), convOut_, &mix);
        else
            conv_.processInto(input, n, z_.data(), convOut_, &mix);
    } else {
        if (convInput)
            conv_.process(*convInput, n);
        else
            conv_.process(input, n);
        if (convPost_) convPost_->processInPlace(conv_.output(), condition, n);
        if (mixinPre_) {
            mixinPre_->process(condition, condition, n);
            mixin_.process(mixinPre_->output(), n);
        } else {
            mixin_.process(condition, n);
        }
        if (mixinPost_) mixinPost_->processInPlace(mixin_.output(), condition, n);
        z.noalias() = conv_.output().leftCols(n) + mixin_.output().leftCols(n);
    }
    if (actPre_) actPre_->processInPlace(z_, condition, n);

    auto top = z_.topRows(bottleneck_);
    switch (gating_) {
        case GatingMode::None:
            activation_->apply(MatrixView(z));
            break;
        case GatingMode::Gated:
            gate_->apply(z, top.leftCols(n));
            break;
        case GatingMode::Blended:
            blend_->apply(z, top.leftCols(n));
            break;
    }
    if (actPost_) actPost_->processInPlace(top, condition, n);

    if (layer1x1_) {
        // The reference modulates the layer 1x1 output only in blended layers; its weights are read for
        // every mode, and captures are trained against that behaviour.
        if (layer1x1Post_ && gating_ == GatingMode::Blended) {
            layer1x1_->process(top, n);
            layer1x1Post_->processInPlace(layer1x1_->output(), condition, n);
            next_.leftCols(n).noalias() = input.leftCols(n) + layer1x1_->output().leftCols(n);
        } else {
            layer1x1_->applyAdd(top, input, next_, n);  // residual: input + W top + b in one pass
        }
    } else {
        next_.leftCols(n) = input.leftCols(n);
    }
    if (head1x1_) {
        head1x1_->process(top, n);
        if (head1x1Post_) head1x1Post_->processInPlace(head1x1_->output(), condition, n);
    }
}

LayerArray::LayerArray(const LayerArrayParams& p, KernelPath kernels)
    : params_(p),
      rechannel_(p.inputSize, p.channels, false, 1),
      headRechannel_(p.headInputSize(), p.headSize, p.headKernelSize, p.headBias, p.headDilation, 1),
      headIn_(p.headInputSize()),
      kernels_(kernels) {
    for (size_t l = 0; l < p.numLayers(); ++l) {
        layers_.emplace_back(p, l);
        receptiveField_ += (p.kernelSizes[l] - 1) * p.dilations[l];
    }
    if (layers_.empty()) throw std::runtime_error("layer array without layers");
    receptiveField_ += (p.headKernelSize - 1) * p.headDilation;
    setMaxBufferSize(1);
}

long LayerArray::numWeights() const {
    long n = rechannel_.numWeights() + headRechannel_.numWeights();
    for (const auto& l : layers_) n += l.numWeights();
    return n;
}

void LayerArray::setWeights(std::vector<float>::const_iterator& w) {
    rechannel_.setWeights(w);
    for (auto& l : layers_) l.setWeights(w);
    headRechannel_.setWeights(w);
    fast_.reset();
    if (kernels_ != KernelPath::Generic && FastLayers::supports(params_)) {
        fast_ = std::make_unique<FastLayers>(params_, layers_, kernels_ == KernelPath::Avx512);
        fast_->setMaxBufferSize(maxBlock_);
    }
}

void LayerArray::setMaxBufferSize(int maxBlock) {
    maxBlock_ = maxBlock;
    if (fast_) fast_->setMaxBufferSize(maxBlock);
    rechannel_.setMaxBufferSize(maxBlock);
    for (auto& l : layers_) l.setMaxBufferSize(maxBlock);
    headRechannel_.setMaxBufferSize(maxBlock);
    headAccum_ = Matrix::Zero(headIn_, maxBlock);
}

int LayerArray::receptiveField() const { return receptiveField_; }

void LayerArray::process(ConstMatrixView input, ConstMatrixView condition, const Matrix* previousHead, int n) {
    rechannel_.process(input, n);
    if (fast_) {
        fast_->process(rechannel_.output(), condition.data(), condition.outerStride(), previousHead, headAccum_, n);
        // Nothing snapshots an array's head rechannel: a kernel of 1 needs no copy of its input.
        if (params_.headKernelSize == 1)
            headRechannel_.processPointwise(headAccum_, n);
        else
            headRechannel_.process(headAccum_, n);
        return;
    }
    auto acc = headAccum_.leftCols(n);
    if (previousHead)
        acc = previousHead->leftCols(n);
    else
        acc.setZero();
    for (size_t l = 0; l < layers_.size(); ++l) {
        layers_[l].process(l == 0 ? rechannel_.output() : layers_[l - 1].output(), condition, n);
        acc += layers_[l].headOutput().leftCols(n);
    }
    headRechannel_.process(headAccum_, n);
}

}  // namespace nam::wavenet
