/*
 * Adds the scaled product of two spectra to a running sum, bin by bin.
 */
#include "dsp/conv/complex_mac.h"

namespace vesh::dsp {

void complexMacBaseline(const float* a, const float* b, float* ab, int n, float scaling) {
    if (n < 2) return;
    ab[0] += a[0] * b[0] * scaling;
    ab[1] += a[1] * b[1] * scaling;
    for (int i = 2; i + 1 < n; i += 2) {
        // For a = 1+2i and b = 3+4i, re is 3-8 = -5 and im is 4+6 = 10.
        const float re = a[i] * b[i] - a[i + 1] * b[i + 1];
        const float im = a[i] * b[i + 1] + a[i + 1] * b[i];
        ab[i] += re * scaling;
        ab[i + 1] += im * scaling;
    }
}

}  // namespace vesh::dsp
