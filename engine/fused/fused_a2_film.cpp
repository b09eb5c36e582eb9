#include "engine/fused/fused_a2_film.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/fused/fused_history_ring.h"
#include "engine/fused/fused_layer_kernels.h"
#include "engine/fused/fused_pass_kernels.h"

namespace vesh {

namespace {

constexpr int kDefaultMaxBlock = 512;

// Reads the weight list front to back; running out is a construction error.
class WeightCursor {
public:
    explicit WeightCursor(const std::vector<float>& weights) : weights_(weights) {}
    float next() {
        if (pos_ >= weights_.size()) throw std::runtime_error("weight stream exhausted");
        return weights_[pos_++];
    }
    // One condition-convolution row: the audio column, then P knob columns.
    void row(int knobCount, float* audio, float* knobs) {
        *audio = next();
        for (int l = 0; l < knobCount; ++l) knobs[l] = next();
    }
    std::size_t consumed() const { return pos_; }

private:
    const std::vector<float>& weights_;
    std::size_t pos_ = 0;
};

template <int C>
void readFilmSite(WeightCursor& cursor, int knobCount, FusedFilmSite<C>& site) {
    for (int r = 0; r < 2 * C; ++r) cursor.row(knobCount, &site.audio[r], site.knob[r]);
    for (int r = 0; r < 2 * C; ++r) site.bias[r] = cursor.next();
}

// bias + sum of k_l * w_l, each product and sum in double, knob order.
double foldKnobs(double bias, const float* weights, const float* knobs, int knobCount) {
    double acc = bias;
    for (int l = 0; l < knobCount; ++l) acc += static_cast<double>(knobs[l]) * static_cast<double>(weights[l]);
    return acc;
}

}  // namespace

template <int C>
FusedA2Film<C>::FusedA2Film(int knobCount, bool film, const std::vector<float>& weights)
    : knobCount_(knobCount), film_(film) {
    // The fixed knob tables hold at most 16 columns.
    if (knobCount < 0 || knobCount > kFusedMaxKnobs) throw std::runtime_error("knob count out of range");
    const int P = knobCount;

    WeightCursor cursor(weights);
    for (int c = 0; c < C; ++c) cursor.row(P, &inputAudio_[c], inputKnob_[c]);
    for (int li = 0; li < kFusedLayerCount; ++li) {
        FusedLayer<C>& L = layers_[static_cast<std::size_t>(li)];
        const int k = kFusedKernelSizes[li];
        L.kernelSize = k;
        L.dilation = kFusedDilations[li];
        L.span = L.dilation * (k - 1);
        L.convWeights.assign(static_cast<std::size_t>(C * C * k + 4), 0.0f);
        for (int o = 0; o < C; ++o)
            for (int i = 0; i < C; ++i)
                for (int m = 0; m < k; ++m)
                    L.convWeights[static_cast<std::size_t>(o + C * i + C * C * m)] = cursor.next();
        for (int o = 0; o < C; ++o) L.convBias[o] = cursor.next();
        for (int c = 0; c < C; ++c) cursor.row(P, &L.mixinAudio[c], L.mixinKnob[c]);
        for (int o = 0; o < C; ++o)
            for (int i = 0; i < C; ++i) L.layer1x1Weights[o][i] = cursor.next();
        for (int o = 0; o < C; ++o) L.layer1x1Bias[o] = cursor.next();
        if (film) {
            readFilmSite<C>(cursor, P, L.convPost);
            readFilmSite<C>(cursor, P, L.activationPre);
        }
        // The conv_post shift and the mixin both add audio * weight + term
        // to the same row, so they share one multiply-add.
        for (int c = 0; c < C; ++c) L.combinedAudio[c] = film ? L.mixinAudio[c] + L.convPost.audio[C + c] : L.mixinAudio[c];
    }
    for (int c = 0; c < C; ++c)
        for (int j = 0; j < kFusedHeadTaps; ++j) headWeights_[j][c] = cursor.next();
    headBias_ = cursor.next();
    headScale_ = cursor.next();
    if (cursor.consumed() != weights.size())
        throw std::runtime_error("weight count mismatch: the fused kernel uses " + std::to_string(cursor.consumed()) +
                                 " of " + std::to_string(weights.size()) + " weights");

    int rf = 1 + (kFusedHeadTaps - 1);
    for (const FusedLayer<C>& L : layers_) rf += L.span;
    receptiveField_ = rf;

    setMaxBlock(kDefaultMaxBlock);
    std::fill(std::begin(knobs_), std::end(knobs_), 0.0f);
    computeTerms(knobs_, inputTerms_, false);
    clearDeltas();
}

template <int C>
void FusedA2Film<C>::computeTerms(const float* knobs, float* inputTermsOut, bool toRampBank) {
    const int P = knobCount_;
    for (int c = 0; c < C; ++c) inputTermsOut[c] = static_cast<float>(foldKnobs(0.0, inputKnob_[c], knobs, P));
    for (FusedLayer<C>& L : layers_) {
        float* t = toRampBank ? L.rampTerms : L.terms;
        for (int c = 0; c < C; ++c) {
            const float mixin = static_cast<float>(foldKnobs(0.0, L.mixinKnob[c], knobs, P));
            if (film_) {
                const FusedFilmSite<C>& a = L.convPost;
                const FusedFilmSite<C>& b = L.activationPre;
                t[c] = static_cast<float>(foldKnobs(a.bias[c], a.knob[c], knobs, P));
                t[C + c] = static_cast<float>(foldKnobs(a.bias[C + c], a.knob[C + c], knobs, P)) + mixin;
                t[2 * C + c] = static_cast<float>(foldKnobs(b.bias[c], b.knob[c], knobs, P));
                t[3 * C + c] = static_cast<float>(foldKnobs(b.bias[C + c], b.knob[C + c], knobs, P));
            } else {
                t[c] = 1.0f;
                t[C + c] = mixin;
                t[2 * C + c] = 1.0f;
                t[3 * C + c] = 0.0f;
            }
        }
    }
}

template <int C>
void FusedA2Film<C>::clearDeltas() {
    std::fill(std::begin(inputTermDeltas_), std::end(inputTermDeltas_), 0.0f);
    for (FusedLayer<C>& L : layers_) std::fill(std::begin(L.termDeltas), std::end(L.termDeltas), 0.0f);
}

template <int C>
void FusedA2Film<C>::setMaxBlock(int n) {
    maxBlock_ = n >= 2 ? n : 1;
    padded_ = 8 * ((maxBlock_ + 7) / 8) + 16;
    const auto S = static_cast<std::size_t>(padded_);
    residual_.assign(C * S, 0.0f);
    headSum_.assign(C * S, 0.0f);
    inputCopy_.assign(S, 0.0f);
    outputStaging_.assign(S, 0.0f);
    silence_.assign(static_cast<std::size_t>(maxBlock_), 0.0f);
    prewarmOutput_.assign(static_cast<std::size_t>(maxBlock_), 0.0f);
    for (FusedLayer<C>& L : layers_) {
        L.ringSize = fusedRingSize(L.span + padded_);
        L.stride = L.ringSize + padded_;
        L.history.assign(static_cast<std::size_t>(C) * static_cast<std::size_t>(L.stride), 0.0f);
        L.position = 0;
    }
    headRingSize_ = fusedRingSize(padded_ + kFusedHeadTaps - 1);
    headStride_ = headRingSize_ + padded_;
    headHistory_.assign(static_cast<std::size_t>(C) * static_cast<std::size_t>(headStride_), 0.0f);
    headPosition_ = 0;
    prewarmed_ = false;
}

template <int C>
void FusedA2Film<C>::setKnobs(const float* knobs) {
    std::copy(knobs, knobs + knobCount_, knobs_);
    computeTerms(knobs_, inputTerms_, false);
    clearDeltas();
}

template <int C>
void FusedA2Film<C>::runPass(const float* in, float* out, int n, bool ramp) {
    const int groups = (n + 7) / 8;
    float* x = inputCopy_.data();
    std::copy(in, in + n, x);
    std::fill(x + n, x + 8 * groups, 0.0f);

    FusedPass pass;
    pass.residual = residual_.data();
    pass.headSum = headSum_.data();
    pass.input = x;
    pass.stride = padded_;
    pass.rampStep = rampStep_;
    pass.film = film_;
    pass.ramp = ramp;

    runInputProjection<C>(pass, inputAudio_, inputTerms_, inputTermDeltas_, groups);
    for (FusedLayer<C>& L : layers_) runLayer<C>(pass, L, n, groups);

    const int p0 = headPosition_;
    pushHistory(headHistory_.data(), headRingSize_, headStride_, &headPosition_, headSum_.data(), C, n);
    runHead<C>(headHistory_.data(), headRingSize_, headStride_, p0, headWeights_, headBias_, headScale_,
               outputStaging_.data(), groups);
    std::copy(outputStaging_.data(), outputStaging_.data() + n, out);
}

template <int C>
void FusedA2Film<C>::runBlock(const float* in, float* out, int n) {
    runPass(in, out, n, false);
}

template <int C>
void FusedA2Film<C>::runRampBlock(const float* in, float* out, int n) {
    runPass(in, out, n, true);
}

template <int C>
void FusedA2Film<C>::rampTo(const float* in, float* out, int n, const float* targetKnobs) {
    float targetInput[C];
    computeTerms(targetKnobs, targetInput, true);
    for (int c = 0; c < C; ++c) inputTermDeltas_[c] = targetInput[c] - inputTerms_[c];
    for (FusedLayer<C>& L : layers_)
        for (int t = 0; t < 4 * C; ++t) L.termDeltas[t] = L.rampTerms[t] - L.terms[t];
    rampStep_ = 1.0f / static_cast<float>(n);

    runRampBlock(in, out, n);

    std::copy(targetInput, targetInput + C, inputTerms_);
    for (FusedLayer<C>& L : layers_) std::copy(std::begin(L.rampTerms), std::end(L.rampTerms), L.terms);
    clearDeltas();
    std::copy(targetKnobs, targetKnobs + knobCount_, knobs_);
}

template <int C>
void FusedA2Film<C>::process(const float* in, float* out, int n) {
    for (int done = 0; done < n;) {
        const int m = std::min(maxBlock_, n - done);
        runBlock(in + done, out + done, m);
        done += m;
    }
}

template <int C>
void FusedA2Film<C>::processKnobRamp(const float* in, float* out, int n, const float* newKnobs) {
    if (n <= 0) return;
    if (n <= maxBlock_) {
        rampTo(in, out, n, newKnobs);
        return;
    }
    // Longer ramps are cut into passes whose targets lie on the one straight
    // line from the start knobs to newKnobs.
    float start[kFusedMaxKnobs];
    std::copy(knobs_, knobs_ + knobCount_, start);
    float target[kFusedMaxKnobs];
    for (int e = 0; e < n;) {
        const int f = std::min(maxBlock_, n - e);
        const int g = e + f;
        if (g == n) {
            std::copy(newKnobs, newKnobs + knobCount_, target);
        } else {
            const float h = static_cast<float>(g) / static_cast<float>(n);
            for (int l = 0; l < knobCount_; ++l) target[l] = start[l] + (newKnobs[l] - start[l]) * h;
        }
        rampTo(in + e, out + e, f, target);
        e = g;
    }
}

template <int C>
void FusedA2Film<C>::prewarm() {
    // Receptive-field samples of silence flush every earlier value out of
    // every window the layers and the head read, so no clearing is needed.
    for (int done = 0; done < receptiveField_;) {
        const int m = std::min(maxBlock_, receptiveField_ - done);
        runBlock(silence_.data(), prewarmOutput_.data(), m);
        done += m;
    }
    for (FusedLayer<C>& L : layers_) {
        const int newest = (L.position - 1) & (L.ringSize - 1);
        for (int c = 0; c < C; ++c)
            L.settled[c] = L.history[static_cast<std::size_t>(c) * static_cast<std::size_t>(L.stride) +
                                     static_cast<std::size_t>(newest)];
    }
    const int newest = (headPosition_ - 1) & (headRingSize_ - 1);
    for (int c = 0; c < C; ++c)
        headSettled_[c] = headHistory_[static_cast<std::size_t>(c) * static_cast<std::size_t>(headStride_) +
                                       static_cast<std::size_t>(newest)];
    prewarmBlock_ = maxBlock_;
    prewarmed_ = true;
    std::copy(std::begin(knobs_), std::end(knobs_), prewarmKnobs_);
}

template <int C>
void FusedA2Film<C>::reset() {
    if (!prewarmed_) return;
    // Only the window each reader looks at is refilled; the next pass writes
    // from position 0, so the window is the ring's tail. It lies past the
    // mirrored head of the ring, so the mirror stays valid.
    for (FusedLayer<C>& L : layers_) {
        for (int c = 0; c < C; ++c) {
            float* row = L.history.data() + static_cast<std::ptrdiff_t>(c) * L.stride;
            std::fill(row + (L.ringSize - L.span), row + L.ringSize, L.settled[c]);
        }
        L.position = 0;
    }
    for (int c = 0; c < C; ++c) {
        float* row = headHistory_.data() + static_cast<std::ptrdiff_t>(c) * headStride_;
        std::fill(row + (headRingSize_ - (kFusedHeadTaps - 1)), row + headRingSize_, headSettled_[c]);
    }
    headPosition_ = 0;
}

template <int C>
bool FusedA2Film<C>::exportState(int* block, std::vector<float>* knobs, std::vector<float>* settled) {
    if (!prewarmed_) return false;
    *block = prewarmBlock_;
    knobs->assign(prewarmKnobs_, prewarmKnobs_ + knobCount_);
    settled->clear();
    settled->reserve(kSettledCount);
    for (const FusedLayer<C>& L : layers_) settled->insert(settled->end(), L.settled, L.settled + C);
    settled->insert(settled->end(), headSettled_, headSettled_ + C);
    return true;
}

template <int C>
bool FusedA2Film<C>::importState(int block, const std::vector<float>& knobs, const std::vector<float>& settled) {
    if (block != maxBlock_) return false;
    if (knobs.size() != static_cast<std::size_t>(knobCount_)) return false;
    if (knobCount_ > 0 && std::memcmp(knobs.data(), knobs_, sizeof(float) * static_cast<std::size_t>(knobCount_)) != 0)
        return false;
    if (settled.size() != static_cast<std::size_t>(kSettledCount)) return false;
    const float* v = settled.data();
    for (FusedLayer<C>& L : layers_) {
        std::copy(v, v + C, L.settled);
        v += C;
    }
    std::copy(v, v + C, headSettled_);
    prewarmBlock_ = maxBlock_;
    prewarmed_ = true;
    std::copy(std::begin(knobs_), std::end(knobs_), prewarmKnobs_);
    reset();
    return true;
}

template class FusedA2Film<3>;
template class FusedA2Film<8>;

}  // namespace vesh
