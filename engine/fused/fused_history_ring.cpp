/*
 * Stores each channel's recent samples in a ring whose beginning is repeated after its end, so
 * that a reader can load a straight run from any ring position. pushHistory writes a row in at
 * most two pieces, refreshes the mirror, and advances the shared position once after all rows.
 */
#include "engine/fused/fused_history_ring.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace vesh {

int fusedRingSize(int n) {
    int size = 1;
    while (size < n) size <<= 1;
    return size;
}

void pushHistory(float* history, int ringSize, int stride, int* position, const float* rows, int channels, int n) {
    const int mirror = stride - ringSize;
    const int pos = *position;
    // With ringSize 8, position 6 and n 5, two values fill entries 6 and 7, three wrap to entries
    // 0 to 2, and the position becomes 11 & 7 = 3.
    const int first = std::min(n, ringSize - pos);
    const int wrapped = n - first;
    for (int r = 0; r < channels; ++r) {
        float* ring = history + static_cast<std::ptrdiff_t>(r) * stride;
        const float* src = rows + static_cast<std::ptrdiff_t>(r) * mirror;
        std::memcpy(ring + pos, src, sizeof(float) * static_cast<std::size_t>(first));
        if (wrapped > 0) std::memcpy(ring, src + first, sizeof(float) * static_cast<std::size_t>(wrapped));
        // Every written entry below the mirror length is repeated past the
        // ring, so that reads of up to S values never wrap.
        if (pos < mirror) {
            const int end = std::min(pos + first, mirror);
            std::memcpy(ring + ringSize + pos, ring + pos, sizeof(float) * static_cast<std::size_t>(end - pos));
        }
        if (wrapped > 0) {
            const int end = std::min(wrapped, mirror);
            std::memcpy(ring + ringSize, ring, sizeof(float) * static_cast<std::size_t>(end));
        }
    }
    *position = (pos + n) & (ringSize - 1);
}

}  // namespace vesh
