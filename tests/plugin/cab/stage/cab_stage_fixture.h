#pragma once

// A cabinet stage driven by hand: no worker thread, a clock the test moves,
// and user IRs of single impulses whose output is the input times a gain.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/cab/stage/dsp_cab.h"
#include "tests/plugin/cab/cab_ir_folder_fixture.h"

namespace vesh::test {

// An impulse at 48 kHz plays at the IR level: its only tap.
inline const float kImpulseGain = 0.644932f;

inline std::vector<double> impulse(size_t length = 64) {
    std::vector<double> h(length, 0.0);
    h[0] = 1.0;
    return h;
}

struct StageOutput {
    std::vector<float> left, right;
};

// Plays x through the stage in blocks; both outputs start as NaN, so an
// unwritten sample shows.
inline StageOutput play(OlvarenVesh::DspCab& cab, const std::vector<float>& x, int block) {
    StageOutput out{std::vector<float>(x.size(), NAN), std::vector<float>(x.size(), NAN)};
    for (size_t at = 0; at < x.size(); at += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min(x.size() - at, static_cast<size_t>(block)));
        cab.processStereo(x.data() + at, out.left.data() + at, out.right.data() + at, n);
    }
    return out;
}

inline std::vector<float> ones(size_t n) { return std::vector<float>(n, 1.0f); }

class ManualStage : public ::testing::Test {
protected:
    static constexpr int64_t kMs = 1'000'000;

    CabIrFolder folder;
    std::atomic<int64_t> nowNs{0};
    OlvarenVesh::DspCab cab{folder.irText(), nullptr, [this] { return nowNs.load(); }};
    std::string impulsePath = folder.writeWav("impulse.wav", {impulse()});

    // Microphone 1 plays the impulse from user slot 0.
    void playImpulse(bool invert = false) {
        cab.setUserIrPath(0, impulsePath);
        cab.setCabCode(9);
        cab.setMic1Level(1.0f, invert);
    }
    // Runs the worker past the settle time of a change.
    void settle() {
        cab.run();
        nowNs += 50 * kMs;
        cab.run();
    }
};

}  // namespace vesh::test
