/*
 * Checks the packing of a slot order into one 32-bit word, its unpacking, and the choice of
 * entries that can stay in place when one order replaces another. The tables hold the expected
 * results, including empty, repeated and out-of-range input.
 */
#include "plugin/chain/chain_order.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

using OlvarenVesh::commonSubsequence;
using OlvarenVesh::packChainOrder;
using OlvarenVesh::unpackChainOrder;

TEST(ChainOrder, PacksAndUnpacks) {
    struct Case {
        std::vector<int> entries;
        std::uint32_t packed;
        std::vector<int> slots;
    };
    // Each kept entry is stored as slot + 1, first entry in the lowest nibble, so {2, 0, 5}
    // becomes 3, 1, 6 and packs to 0x613. Repeats and values outside 0 to 7 are dropped: {3, 3, 9,
    // 1} keeps 3 and 1, which gives 0x24.
    const Case cases[] = {
        {{2, 0, 5}, 0x613u, {2, 0, 5}},
        {{3, 3, 9, 1}, 0x24u, {3, 1}},
        {{}, 0u, {}},
        {{-1, 8}, 0u, {}},
        {{0, 1, 2, 3, 4, 5, 6, 7}, 0x87654321u, {0, 1, 2, 3, 4, 5, 6, 7}},
        {{7, 6, 5, 4, 3, 2, 1, 0, 7, 3}, 0x12345678u, {7, 6, 5, 4, 3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(packChainOrder(c.entries.data(), static_cast<int>(c.entries.size())), c.packed);
        int out[8];
        const int n = unpackChainOrder(c.packed, out);
        EXPECT_EQ(std::vector<int>(out, out + n), c.slots);
    }
    EXPECT_EQ(packChainOrder(nullptr, 3), 0u);
    const int one[] = {1};
    EXPECT_EQ(packChainOrder(one, -2), 0u);
    int out[8];
    EXPECT_EQ(unpackChainOrder(0x9321u, out), 3) << "a nibble above 8 ends the list";
}

TEST(ChainOrder, CommonSubsequenceDropsKeptEntriesOnTies) {
    struct Case {
        std::vector<int> kept;
        std::vector<int> next;
        std::vector<bool> stays;
    };
    // In the first case keeping 0 and 1 or 0 and 2 would be equally long; the earlier candidate,
    // 1, is the one given up.
    const Case cases[] = {
        {{0, 1, 2}, {0, 2, 1}, {true, false, true}},  // (A, B, C) -> (A, C, B): B moves
        {{0, 1}, {1, 0}, {false, true}},
        {{0, 1, 2}, {0, 1, 2}, {true, true, true}},
        {{0, 1, 2, 3}, {3, 0, 1, 2}, {true, true, true, false}},
        {{}, {4}, {}},
    };
    for (const Case& c : cases) {
        bool stays[8];
        commonSubsequence(c.kept.data(), static_cast<int>(c.kept.size()), c.next.data(),
                          static_cast<int>(c.next.size()), stays);
        EXPECT_EQ(std::vector<bool>(stays, stays + c.kept.size()), c.stays);
    }
}

}  // namespace
