/*
 * Checks how many samples coreStepLength lets the core process in one step. Each case starts from
 * the same limits, changes a few fields and compares the result with a fixed number.
 */
#include "engine/amp/core_step.h"

#include <gtest/gtest.h>

namespace vesh {
namespace {

TEST(CoreStep, LengthFollowsWhatIsRunning) {
    struct Case {
        const char* what;
        CoreStepLimits limits;
        int expected;
    };
    // Every case starts from a 512-sample block with 2000 samples left, so a result other than 512
    // comes from the fields the case sets.
    auto limits = [](auto&& set) {
        CoreStepLimits l;
        l.coreBlock = 512;
        l.left = 2000;
        set(l);
        return l;
    };
    // The shortest limit that applies wins: a crossfade steps by 32, but with 16 samples left it
    // steps by 16, so no step runs past its end.
    const Case cases[] = {
        {"steady", limits([](CoreStepLimits&) {}), 512},
        {"end of the call", limits([](CoreStepLimits& l) { l.left = 100; }), 100},
        {"knob ramp", limits([](CoreStepLimits& l) { l.rampRemaining = 1000; }), 32},
        {"incoming knob ramp", limits([](CoreStepLimits& l) { l.incomingRamps = true; }), 32},
        {"slot crossfade", limits([](CoreStepLimits& l) { l.switching = true, l.switchLeft = 1200; }), 32},
        {"end of a slot crossfade", limits([](CoreStepLimits& l) { l.switching = true, l.switchLeft = 16; }), 16},
        {"mode crossfade", limits([](CoreStepLimits& l) { l.modeCrossfading = true, l.modeLeft = 720; }), 32},
        {"end of a mode crossfade", limits([](CoreStepLimits& l) { l.modeCrossfading = true, l.modeLeft = 8; }), 8},
        {"fused, steady", limits([](CoreStepLimits& l) { l.fusedSteady = true; }), 512},
        // The fused kernel ramps over whole steps, so one that ended past the
        // ramp's end would stretch the ramp.
        {"fused, long ramp", limits([](CoreStepLimits& l) { l.fusedSteady = true, l.rampRemaining = 1440; }), 512},
        {"fused, end of a ramp", limits([](CoreStepLimits& l) { l.fusedSteady = true, l.rampRemaining = 416; }), 416},
    };
    for (const Case& c : cases) EXPECT_EQ(coreStepLength(c.limits), c.expected) << c.what;
}

}  // namespace
}  // namespace vesh
