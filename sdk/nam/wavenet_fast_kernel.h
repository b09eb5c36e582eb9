#pragma once

// The AVX2/FMA and AVX-512 kernels behind FastLayers (wavenet_fast_layers.h). Plain types only: the
// kernels' translation units include nothing that has inline library code.

namespace nam::wavenet {

// One layer's packed weights; every block has `padded` rows (channels rounded up to whole vectors of the
// kernel: see fastLayerPadding), zero beyond the real ones. The rows of a gated layer's convolution are
// two such blocks: the primary activation's, then the gate's.
struct FastLayerView {
    const float* conv;  // kernel x channels columns: tap k (oldest first), input channel d
    const float* mix;   // input mixin (one condition row), convolution rows
    const float* bias;  // convolution bias, convolution rows
    const float* w1;    // layer 1x1, channels columns
    const float* b1;    // layer 1x1 bias
    int kernel, dilation;
    int activation;     // 0 Tanh, 1 ReLU, 2 LeakyReLU
    float slope;        // LeakyReLU
    bool gated;         // activation times the sigmoid of the gate rows
};

// Floats per frame in the buffers of a kernel for `channels` channels: whole 8-lane vectors, and on the
// AVX-512 kernel whole 16-lane ones above 8 channels.
inline int fastLayerPadding(int channels, bool avx512) {
    const int lanes = avx512 && channels > 8 ? 16 : 8;
    return (channels + lanes - 1) / lanes * lanes;
}

// One layer over n frames; every buffer holds `padded` floats per frame. x: the layer's input at the
// block's first frame, the frames before it holding the history; cond: n condition values; y: the
// layer's output frames; head: the head sum, to which the activation is added. channels is one of 2, 3,
// 4, 6, 8, 12, 16, 24 (gated: 8 and more). The AVX-512 one needs AVX-512 F, VL, DQ and BW.
void runFastLayerAvx2(int channels, const FastLayerView& layer, const float* x, const float* cond, float* y,
                      float* head, int n);
void runFastLayerAvx512(int channels, const FastLayerView& layer, const float* x, const float* cond, float* y,
                        float* head, int n);

// The buffers of a layer whose frames lie in the lanes: one row of frames per channel, each pointer at
// the block's first frame; x's rows hold the history before it.
struct FastRowsIo {
    const float* x;
    long xStride;
    float* y;
    long yStride;
    float* head;
    long headStride;
};

// The same layer with frames in the lanes (AVX-512 F, VL, DQ and BW), channels 2, 3, 4, 6 or 8 (gated:
// 8), the weights packed for 8-row blocks (fastLayerPadding(channels, false)).
void runFastRowsLayerAvx512(int channels, const FastLayerView& layer, const FastRowsIo& io, const float* cond, int n);

// n frames of `channels` floats from a buffer of column stride `from` to one of stride `to` (the packing
// in and out of the padded buffers).
void copyFramesAvx2(int channels, const float* src, long from, float* dst, long to, int n);

}  // namespace nam::wavenet
