// Every pedal of the factory sleeps once its bypass fade-out has ended and
// comes back from a clean state: after un-bypassing it sounds exactly like a
// freshly built pedal fed from that moment on, faded in over 8 ms.

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/effects/make_pedal_effect.h"
#include "tests/support/alloc_counter.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kFade = 384;  // 8 ms at 48 kHz

struct Case {
    const char* id;
    std::vector<std::pair<int, float>> params;
};

// Non-default settings where the defaults would pass the signal untouched
// (the EQ's bands are off) or hide the state (a short delay shows old echoes).
const Case kCases[] = {
    {"compressor", {}},
    {"eq", {{0, 1.0f}, {1, 0.25f}, {3, 0.9f}}},
    {"flanger", {}},
    {"phaser", {}},
    {"delay", {{2, 0.05f}, {3, 0.6f}}},
    {"spring_reverb", {}},
    {"hall_reverb", {}},
    {"hall_reverb", {{3, 1.0f}}},  // "Shimmer"
    {"noise_gate", {{0, 0.5f}}},
};

std::unique_ptr<vesh::dsp::Effect> make(const Case& c) {
    auto fx = vesh::dsp::makePedalEffect(c.id);
    for (const auto& [index, value] : c.params) fx->setParam(index, value);
    fx->prepare(kRate, 64);
    return fx;
}

// A plucked note over a little noise.
float input(long i) {
    const double t = static_cast<double>(i % 24000) / kRate;
    const auto noise = static_cast<double>((i * 2654435761u) % 1000u) / 1000.0 - 0.5;
    return static_cast<float>(0.4 * std::sin(2.0 * 3.141592653589793 * 196.0 * t) * std::exp(-3.0 * t) + 0.01 * noise);
}

void run(vesh::dsp::Effect& fx, long from, int n, std::vector<float>& left, std::vector<float>& right) {
    left.resize(static_cast<std::size_t>(n));
    right.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] = input(from + i);
    fx.process(left.data(), right.data(), n);
}

TEST(PedalBypass, ABypassedPedalPassesTheInputAndComesBackLikeAFreshOne) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.id) + (c.params.empty() ? "" : " (set)"));
        auto fx = make(c);
        std::vector<float> l, r;
        run(*fx, 0, 24000, l, r);  // half a second playing, a tail in the state
        fx->setBypass(true);
        run(*fx, 24000, 2 * kFade, l, r);
        // Fade-out over: exactly the input.
        run(*fx, 24000 + 2 * kFade, 4800, l, r);
        for (int i = 0; i < 4800; ++i) ASSERT_EQ(l[static_cast<std::size_t>(i)], input(24000 + 2 * kFade + i)) << i;

        const long wake = 24000 + 2 * kFade + 4800;
        fx->setBypass(false);
        auto fresh = make(c);
        std::vector<float> fl, fr;
        const int n = 12000;
        long cleanAllocations = 0;
        {
            vesh::test::AllocationCounter counter;
            run(*fx, wake, n, l, r);
            cleanAllocations = counter.count();
        }
        EXPECT_EQ(cleanAllocations, 0) << "the clean restart allocated";
        run(*fresh, wake, n, fl, fr);
        double worst = 0.0;
        for (int i = 0; i < n; ++i) {
            const double x = input(wake + i);
            const double t = i < kFade ? static_cast<double>(i) / kFade : 1.0;
            for (const auto& [got, ref] : {std::pair{l, fl}, std::pair{r, fr}}) {
                const double expected = x + (ref[static_cast<std::size_t>(i)] - x) * t;
                worst = std::max(worst, std::fabs(got[static_cast<std::size_t>(i)] - expected));
            }
        }
        EXPECT_LT(worst, 1e-6);
    }
}

}  // namespace
