#pragma once

namespace vesh::dsp {

// ab += a * b * scaling over spectra of n floats in the real-FFT layout
// [DC, Nyquist, re1, im1, re2, im2, ...]: the first two floats are real bins
// multiplied on their own, every later pair is one complex bin. n is even.
// ab must not overlap a or b.
void complexMacBaseline(const float* a, const float* b, float* ab, int n, float scaling);

// The same with AVX2/FMA, four bins per step; call only when
// cpuSupportsFastConvolver() is true. Results may differ from the baseline
// in the last bit (fused rounding).
void complexMacAvx2(const float* a, const float* b, float* ab, int n, float scaling);

}  // namespace vesh::dsp
