#pragma once

namespace vesh {

// The smallest power of two not below n (n >= 1).
int fusedRingSize(int n);

// Appends n samples of each of `channels` rows to a ring history. Each row
// of the history holds ringSize (a power of two) ring entries followed by a
// mirror of the first S = stride - ringSize of them; the new samples of row r
// are at rows + r * S. Advances *position modulo ringSize. n < S.
void pushHistory(float* history, int ringSize, int stride, int* position, const float* rows, int channels, int n);

}  // namespace vesh
