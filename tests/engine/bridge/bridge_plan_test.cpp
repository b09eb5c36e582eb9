/*
 * Checks planBridge against a table of requests, covering when a bridge or filter is used and how
 * large the blocks are. Each row holds one request followed by the plan expected for it.
 */
#include "engine/bridge/bridge_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesh {
namespace {

TEST(BridgePlan, WorkedPlans) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        BridgeRequest request;
        double hostRate;
        bool passThrough, bridged;
        int chunk, innerBlock;
        bool filterOn;
        double cutoff;
    };
    // Inner blocks follow the rate ratio: 512 samples at 96000 Hz become 256 at 48000 plus 2,
    // while the 557 or so from 44100 Hz are held to 512. At 8000 Hz each host sample makes six
    // inner ones, so a chunk is 8192 / 6, rounded down to 1365. The cutoffs are 0.45 of the host
    // rate, such as 14400 for 32000.
    const Case cases[] = {
        {"same rate", {48000, 48000, 512, false, 40000}, 48000, false, false, 512, 512, false, 0},
        {"within half a hertz", {48000, 48000.4, 512, false, 40000}, 48000.4, false, false, 512, 512, false, 0},
        {"44.1 kHz host", {48000, 44100, 512, false, 40000}, 44100, false, true, 512, 512, false, 0},
        {"96 kHz host", {48000, 96000, 512, false, 40000}, 96000, false, true, 512, 258, false, 0},
        {"low host rate, filtered", {48000, 32000, 512, false, 40000}, 32000, false, true, 512, 512, true, 14400},
        {"one pass stays within 8192 inner samples", {48000, 8000, 8192, false, 40000}, 8000, false, true, 1365, 512,
         true, 3600},
        {"a network at any rate", {44100, 96000, 256, true, 44099.5}, 96000, false, false, 256, 256, false, 0},
        {"host rate not usable", {48000, kNaN, 0, false, 40000}, 48000, false, false, 1, 32, false, 0},
        {"below 8000 Hz", {48000, 7999, 512, false, 40000}, 7999, true, false, 512, 512, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BridgePlan p = planBridge(c.request);
        EXPECT_EQ(p.hostRate, c.hostRate);
        EXPECT_EQ(p.passThrough, c.passThrough);
        EXPECT_EQ(p.bridged, c.bridged);
        EXPECT_EQ(p.chunk, c.chunk);
        EXPECT_EQ(p.innerBlock, c.innerBlock);
        EXPECT_EQ(p.filterOn, c.filterOn);
        // The cutoff is compared only when the filter is on; the zeros in the other rows are
        // placeholders.
        if (c.filterOn) {
            EXPECT_DOUBLE_EQ(p.filterCutoff, c.cutoff);
        }
        if (c.bridged) {
            EXPECT_GE(p.bridgeBlock, p.chunk);
        }
    }
}

}  // namespace
}  // namespace vesh
