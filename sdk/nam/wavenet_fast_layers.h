#pragma once

#include <vector>

#include "sdk/nam/eigen_types.h"
#include "sdk/nam/wavenet_fast_kernel.h"
#include "sdk/nam/wavenet_config.h"

namespace nam::wavenet {

class Layer;

// The layers of one array in the shape public captures use (no FiLM, one condition row, groups of 1,
// bottleneck = channels, a layer 1x1, no head 1x1, channels 2, 3, 4, 6, 8, 12, 16 or 24, Tanh, ReLU or
// LeakyReLU, ungated or, from 8 channels, gated by a sigmoid), played by AVX2/FMA or AVX-512 kernels that
// do a layer's dilated convolution, input mixin, activation, layer 1x1 and head accumulation in one pass
// over the block with the accumulators in registers. Internal buffers hold each frame's channels padded
// to whole vectors (fastLayerPadding); on AVX-512, arrays of at most 8 channels keep one row of frames
// per channel instead, for the kernel with frames in the lanes.
class FastLayers {
public:
    // Whether an array of this shape can be played here (on a CPU with AVX2/FMA: the caller checks).
    static bool supports(const LayerArrayParams& params);

    // Copies the weights of the generic layers (already loaded), which stay the reference. avx512: run on
    // the AVX-512 kernels (the caller checked the CPU), else on the AVX2/FMA ones.
    FastLayers(const LayerArrayParams& params, std::vector<Layer>& layers, bool avx512);

    void setMaxBufferSize(int maxBlock);

    // input: channels x n (the rechannelled array input); condition: one row, column stride condStride;
    // previousHead: channels x n, the head sum so far (null: zero), to which every layer's activation is
    // added; the sum goes to headAccum. Afterwards output() holds the last layer's residual output.
    void process(ConstMatrixView input, const float* condition, long condStride, const Matrix* previousHead,
                 MatrixView headAccum, int n);

    const Matrix& output() const { return output_; }

private:
    struct Ring {
        std::vector<float> data;  // padded x length floats: frames of padded floats, or rows of frames
        long length = 0;          // frames: history + spare
        long pos = 0;             // the next frame
        long history = 0;         // frames of past the layer reads
        long shift = 0;           // how far the ring jumps back, and where it copies its last frames to
    };
    // Jumps back before a block that would run past the end.
    void rewind(Ring& ring, int n) const;
    // Past the n frames just written, copying those in the last frames `shift` earlier.
    void advance(Ring& ring, int n) const;
    void processRows(ConstMatrixView input, const Matrix* previousHead, MatrixView headAccum, int n);

    int channels_, padded_;
    bool avx512_;
    bool rows_;  // frames in the lanes
    std::vector<FastLayerView> views_;
    std::vector<float> weights_;  // every layer's packed blocks, in view order
    std::vector<Ring> rings_;     // the input of every layer
    std::vector<float> head_, last_, cond_;  // padded x maxBlock, padded x maxBlock, maxBlock
    Matrix output_;
    int maxBlock_ = 0;
};

}  // namespace nam::wavenet
