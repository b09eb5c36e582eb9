#pragma once

#include <cstdint>
#include <vector>

namespace vesh {

inline constexpr int kFusedLayerCount = 23;
inline constexpr int kFusedMaxKnobs = 16;
inline constexpr int kFusedMaxTaps = 15;
inline constexpr int kFusedHeadTaps = 16;

// The kernel size and dilation of each layer of the fused amp topology.
inline constexpr int kFusedKernelSizes[kFusedLayerCount] = {6, 6, 6, 6, 6, 6, 6, 6, 6, 6,  6, 6,
                                                            6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6};
inline constexpr int kFusedDilations[kFusedLayerCount] = {1, 3, 7, 17, 41, 101, 239, 1, 3,   7,  17, 41,
                                                          101, 239, 1, 13, 1, 3, 7, 17, 41, 101, 239};

// Row length of the small per-channel weight tables: 3-channel rows get a
// zero fourth entry.
template <int C>
inline constexpr int kFusedRowPad = C == 3 ? 4 : C;

// One FiLM condition convolution: rows 0 .. C - 1 give the scale, rows
// C .. 2C - 1 the shift.
template <int C>
struct FusedFilmSite {
    float audio[2 * C] = {};
    float knob[2 * C][kFusedMaxKnobs] = {};
    float bias[2 * C] = {};
};

// One dilated layer of the fused network: weights, knob terms and the ring
// history of its input. Plain data; the layer kernels and the network read
// and write it directly.
template <int C>
struct FusedLayer {
    std::int32_t kernelSize = 0;
    std::int32_t dilation = 0;
    std::int32_t span = 0;  // dilation * (kernelSize - 1)
    // Tap m, input i, output o at o + C * i + C * C * m; four zeros follow.
    std::vector<float> convWeights;
    float convBias[C] = {};
    float layer1x1Bias[C] = {};
    float layer1x1Weights[C][kFusedRowPad<C>] = {};
    float mixinAudio[C] = {};
    float mixinKnob[C][kFusedMaxKnobs] = {};
    FusedFilmSite<C> convPost;
    FusedFilmSite<C> activationPre;
    // Mixin audio weight plus, with FiLM, the conv_post shift row's.
    float combinedAudio[C] = {};
    // Four banks of C: scale0, shift0 plus mixin, scale1, shift1.
    float terms[4 * C] = {};
    float termDeltas[4 * C] = {};
    float rampTerms[4 * C] = {};
    // C rows of stride values: ringSize ring entries, then a mirror of the
    // first S of them so that any run of up to S values is contiguous.
    std::vector<float> history;
    std::int32_t ringSize = 0;
    std::int32_t stride = 0;
    std::int32_t position = 0;
    float settled[C] = {};
};

// The pass buffers a layer kernel works on: residual rows X (layer input on
// entry, next layer's input on exit) and head sum rows H, each C rows of
// stride values, and the pass's zero-padded audio.
struct FusedPass {
    float* residual = nullptr;
    float* headSum = nullptr;
    const float* input = nullptr;
    int stride = 0;
    float rampStep = 1.0f;
    bool film = false;
    bool ramp = false;
};

}  // namespace vesh
