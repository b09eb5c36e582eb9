#pragma once

namespace vesh::dsp {

// In-place unnormalised Walsh-Hadamard transform of eight values.
inline void fastHadamard8(double* x) {
    for (int h = 1; h < 8; h <<= 1) {
        for (int i = 0; i < 8; i += 2 * h) {
            for (int j = i; j < i + h; ++j) {
                const double a = x[j];
                const double b = x[j + h];
                x[j] = a + b;
                x[j + h] = a - b;
            }
        }
    }
}

}  // namespace vesh::dsp
