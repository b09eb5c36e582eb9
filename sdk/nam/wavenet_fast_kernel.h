#pragma once

// The AVX2/FMA kernel behind FastLayers (wavenet_fast_layers.h). Plain types only: the kernel's
// translation unit includes nothing that has inline library code.

namespace nam::wavenet {

// One layer's packed weights; every block has `padded` rows (channels rounded up to 8), zero beyond the
// real ones.
struct FastLayerView {
    const float* conv;  // kernel x channels columns: tap k (oldest first), input channel d
    const float* mix;   // input mixin (one condition row)
    const float* bias;  // convolution bias
    const float* w1;    // layer 1x1, channels columns
    const float* b1;    // layer 1x1 bias
    int kernel, dilation;
    int activation;     // 0 Tanh, 1 ReLU, 2 LeakyReLU
    float slope;        // LeakyReLU
};

// One layer over n frames; every buffer holds `padded` floats per frame. x: the layer's input at the
// block's first frame, the frames before it holding the history; cond: n condition values; y: the
// layer's output frames; head: the head sum, to which the activation is added. channels is one of 2, 3,
// 4, 6, 8, 12, 16.
void runFastLayerAvx2(int channels, const FastLayerView& layer, const float* x, const float* cond, float* y,
                      float* head, int n);

// n frames of `channels` floats from a buffer of column stride `from` to one of stride `to` (the packing
// in and out of the padded buffers).
void copyFramesAvx2(int channels, const float* src, long from, float* dst, long to, int n);

}  // namespace nam::wavenet
