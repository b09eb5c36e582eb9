#pragma once

#include "engine/fused/fused_layer.h"

// Layer kernels of the fused network, in AVX2/FMA (fused_layer_kernels_avx2.cpp).
// Call only after nam::kernel::cpuHasAvx2Fma() said yes.

namespace vesh {

// One layer over one pass of n samples in `groups` groups of 8: appends the
// layer input (the residual rows) to the layer history, then runs the
// convolution, FiLM, LeakyReLU, head contribution and residual update for
// every group. The pass picks FiLM and knob form, the layer its tap count.
template <int C>
void runLayer(const FusedPass& pass, FusedLayer<C>& layer, int n, int groups);

// The part after the history update for one group of 8 samples, reading tap
// m of the history at tapStarts[m] + sample.
template <int C>
void runLayerGroup(const FusedPass& pass, const FusedLayer<C>& layer, const int* tapStarts, int group);

// The same for the three groups starting at firstSample, sharing each weight
// broadcast; bit-identical to three runLayerGroup calls.
template <int C>
void runLayerTriple(const FusedPass& pass, const FusedLayer<C>& layer, const int* tapStarts, int firstSample);

extern template void runLayer<3>(const FusedPass&, FusedLayer<3>&, int, int);
extern template void runLayer<8>(const FusedPass&, FusedLayer<8>&, int, int);
extern template void runLayerGroup<3>(const FusedPass&, const FusedLayer<3>&, const int*, int);
extern template void runLayerGroup<8>(const FusedPass&, const FusedLayer<8>&, const int*, int);
extern template void runLayerTriple<3>(const FusedPass&, const FusedLayer<3>&, const int*, int);

}  // namespace vesh
