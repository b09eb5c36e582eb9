#pragma once

#include "engine/fused/fused_layer.h"

// The two ends of a fused block pass, in AVX2/FMA (fused_pass_kernels_avx2.cpp):
// the input projection that starts the residual rows and the 16-tap head
// that ends the pass. Call only after nam::kernel::cpuHasAvx2Fma() said yes.

namespace vesh {

// Residual row c = audioWeights[c] * x + term c for `groups` groups of 8
// samples, the term moved along the ramp (fma(delta, r, term)) when the pass
// ramps; clears the head sum rows.
template <int C>
void runInputProjection(const FusedPass& pass, const float* audioWeights, const float* terms, const float* termDeltas,
                        int groups);

// out[8g + lane] = head scale * (bias + sum over taps j and channels c of
// weights[j][c] * history row c, 15 - j samples before the sample), for the
// samples written to the head history from startPosition on.
template <int C>
void runHead(const float* history, int ringSize, int stride, int startPosition,
             const float (*weights)[kFusedRowPad<C>], float bias, float scale, float* out, int groups);

extern template void runInputProjection<3>(const FusedPass&, const float*, const float*, const float*, int);
extern template void runInputProjection<8>(const FusedPass&, const float*, const float*, const float*, int);
extern template void runHead<3>(const float*, int, int, int, const float (*)[kFusedRowPad<3>], float, float, float*,
                                int);
extern template void runHead<8>(const float*, int, int, int, const float (*)[kFusedRowPad<8>], float, float, float*,
                                int);

}  // namespace vesh
