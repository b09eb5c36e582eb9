// The mirrored power-of-two ring every fused layer keeps its input in.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fused/fused_history_ring.h"

namespace {

TEST(FusedHistoryRing, RingSizeIsTheNextPowerOfTwo) {
    struct Case {
        int n, size;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {3, 4}, {528, 1024}, {1024, 1024}, {1195 + 528, 2048}};
    for (const Case& c : cases) EXPECT_EQ(vesh::fusedRingSize(c.n), c.size) << c.n;
}

TEST(FusedHistoryRing, PushesWrapAndKeepTheMirror) {
    constexpr int kRing = 32, kMirror = 12, kStride = kRing + kMirror, kChannels = 2;
    struct Case {
        int start;  // position before the push
        int n;
    };
    // Inside the mirrored part, past it, across the ring's end, a whole
    // mirror's worth minus one, and a single sample at the last entry.
    const Case cases[] = {{0, 5}, {3, 11}, {20, 7}, {28, 11}, {31, 1}, {31, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE("start " + std::to_string(c.start) + " n " + std::to_string(c.n));
        std::vector<float> history(kChannels * kStride, -1.0f);
        std::vector<float> rows(kChannels * kMirror);
        for (int r = 0; r < kChannels; ++r)
            for (int i = 0; i < c.n; ++i) rows[static_cast<size_t>(r * kMirror + i)] = static_cast<float>(100 * r + i);
        int position = c.start;
        vesh::pushHistory(history.data(), kRing, kStride, &position, rows.data(), kChannels, c.n);
        EXPECT_EQ(position, (c.start + c.n) % kRing);
        for (int r = 0; r < kChannels; ++r) {
            const float* row = history.data() + r * kStride;
            for (int i = 0; i < c.n; ++i) EXPECT_EQ(row[(c.start + i) % kRing], 100 * r + i) << r << "," << i;
            for (int i = 0; i < kMirror; ++i) EXPECT_EQ(row[kRing + i], row[i]) << "mirror " << r << "," << i;
        }
    }
}

}  // namespace
