/*
 * Scales, and optionally shifts, each row of a block by amounts that follow the audio and knobs.
 * The condition convolution supplies audio weights and a term column per sample, so its knobs or
 * ramp must be set before apply() runs.
 */
#include "engine/model/film_conv.h"

namespace vesh {

void FilmConv::apply(const float* in, long inStride, float* out, long outStride, const float* x, int n) const {
    const float* w = conv_.audioWeights();
    for (int i = 0; i < n; ++i) {
        const float* t = conv_.termColumn(i);
        const float* v = in + static_cast<long>(i) * inStride;
        float* y = out + static_cast<long>(i) * outStride;
        const float xi = x[i];
        if (shift_) {
            for (int r = 0; r < size_; ++r) {
                const float sp = xi * w[r];
                const float s = sp + t[r];
                const float hp = xi * w[size_ + r];
                const float h = hp + t[size_ + r];
                // v[r] is read before y[r] is written, which lets input and output be the same
                // block.
                const float sv = s * v[r];
                y[r] = sv + h;
            }
        } else {
            for (int r = 0; r < size_; ++r) {
                const float sp = xi * w[r];
                const float s = sp + t[r];
                y[r] = s * v[r];
            }
        }
    }
}

}  // namespace vesh
