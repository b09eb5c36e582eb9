/*
 * Packs a slot order into a 32-bit word, unpacks it again, and finds which entries two orders
 * share in the same sequence. All of it works on fixed arrays of at most kMaxOrder entries,
 * without allocating.
 */
#include "plugin/chain/chain_order.h"

#include <algorithm>

namespace OlvarenVesh {

std::uint32_t packChainOrder(const int* slots, int count) {
    if (!slots) return 0;
    std::uint32_t packed = 0;
    bool used[kMaxOrder] = {};
    int packedCount = 0;
    for (int i = 0; i < count && packedCount < kMaxOrder; ++i) {
        const int slot = slots[i];
        if (slot < 0 || slot >= kMaxOrder || used[slot]) continue;
        used[slot] = true;
        // Shifting by the accepted count leaves no zero nibble for a skipped entry, which would
        // end the list early: {2, 2, 0} packs to 0x13.
        packed |= static_cast<std::uint32_t>(slot + 1) << (4 * packedCount);
        ++packedCount;
    }
    return packed;
}

int unpackChainOrder(std::uint32_t packed, int* out) {
    int count = 0;
    for (; count < kMaxOrder; ++count) {
        const std::uint32_t nibble = (packed >> (4 * count)) & 0xFu;
        if (nibble == 0 || nibble > 8) break;
        out[count] = static_cast<int>(nibble) - 1;
    }
    return count;
}

void commonSubsequence(const int* kept, int keptCount, const int* next, int nextCount, bool* keepFlags) {
    keptCount = std::clamp(keptCount, 0, kMaxOrder);
    nextCount = std::clamp(nextCount, 0, kMaxOrder);
    // Suffix lengths: len[i][j] = LCS of kept[i..] and next[j..].
    int len[kMaxOrder + 1][kMaxOrder + 1] = {};
    // Both loops run backwards because a cell needs row i + 1 and column j + 1; the extra zero row
    // and column stand for empty suffixes.
    for (int i = keptCount - 1; i >= 0; --i)
        for (int j = nextCount - 1; j >= 0; --j)
            len[i][j] = kept[i] == next[j] ? len[i + 1][j + 1] + 1 : std::max(len[i + 1][j], len[i][j + 1]);
    for (int k = 0; k < keptCount; ++k) keepFlags[k] = false;
    int i = 0;
    int j = 0;
    while (i < keptCount && j < nextCount) {
        if (kept[i] == next[j]) {
            keepFlags[i] = true;
            ++i;
            ++j;
        } else if (len[i + 1][j] >= len[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
}

}  // namespace OlvarenVesh
