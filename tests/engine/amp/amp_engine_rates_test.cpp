#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/alloc_counter.h"
#include "tests/engine/amp/amp_engine_test_models.h"

namespace {

using nlohmann::json;
using vesh::test::ampModel;
using vesh::test::impl;
using vesh::test::loadDocs;

const double kRates[] = {8000, 44100, 48000, 96000, 192000};

TEST(AmpEngineRates, PlaysAtEveryHostRateWithoutAllocatingWhileItRuns) {
    for (double rate : kRates) {
        SCOPED_TRACE(rate);
        auto engine = vesh::createAmpEngine();
        loadDocs(*engine, 0, ampModel("clean", "eco", 1), ampModel("clean", "hq", 2));
        loadDocs(*engine, 1, ampModel("lead", "eco", 3), json());
        engine->prepare(rate, 256);
        const int n = static_cast<int>(0.25 * rate);
        std::vector<float> buffer = vesh::test::guitarish(n, rate);
        double energy = 0.0;
        bool finite = true;
        const long allocations = vesh::test::countAllocations([&] {
            // Knob ramps, a quality switch, a slot switch, a snap and a gain
            // ramp all run while the engine is counted.
            auto at = [&](int pos, double seconds) { return pos / 256 == static_cast<int>(seconds * rate) / 256; };
            for (int pos = 0; pos < n; pos += 256) {
                if (at(pos, 0.02)) engine->setKnob(0, 0.8f);
                if (at(pos, 0.05)) engine->setQuality(1);
                if (at(pos, 0.09)) engine->setInputGainDb(-6.0f);
                if (at(pos, 0.12)) engine->selectSlot(1);
                if (at(pos, 0.20)) engine->snapToSelection();
                const int k = std::min(256, n - pos);
                engine->process(buffer.data() + pos, buffer.data() + pos, k);
                for (int j = 0; j < k; ++j) {
                    finite = finite && std::isfinite(buffer[static_cast<size_t>(pos + j)]);
                    energy += buffer[static_cast<size_t>(pos + j)] * buffer[static_cast<size_t>(pos + j)];
                }
            }
        });
        EXPECT_EQ(allocations, 0);
        EXPECT_TRUE(finite);
        EXPECT_GT(energy / n, 1e-4) << "the models were heard";
        EXPECT_EQ(impl(*engine).current().slot, 1);
        EXPECT_EQ(vesh::engineFaultCount(*engine), 0);
    }
}

// Phase delay of the anti-alias filter at f Hz, in seconds.
double antiAliasDelay(const vesh::BiquadSection* s, double f) {
    const double w = 2 * M_PI * f / 48000.0;
    const std::complex<double> z1 = std::polar(1.0, -w);
    std::complex<double> h = 1.0;
    for (int i = 0; i < vesh::kAntiAliasSections; ++i)
        h *= (s[i].b0 + s[i].b1 * z1 + s[i].b2 * z1 * z1) / (1.0 + s[i].a1 * z1 + s[i].a2 * z1 * z1);
    return -std::arg(h) / (2 * M_PI * f);
}

// The delay of a 100 Hz tone through the engine, by its phase over the
// second half of a full second.
double toneDelay(vesh::AmpEngine& engine, double rate) {
    const int n = static_cast<int>(rate);
    std::vector<float> in(static_cast<size_t>(n));
    const double w = 2 * M_PI * 100.0 / rate;
    for (int t = 0; t < n; ++t) in[static_cast<size_t>(t)] = static_cast<float>(0.5 * std::sin(w * t));
    const std::vector<float> out = vesh::test::render(engine, in, 256);
    double c = 0.0, s = 0.0;
    for (int t = n / 2; t < n; ++t) {
        c += std::cos(w * t) * out[static_cast<size_t>(t)];
        s += std::sin(w * t) * out[static_cast<size_t>(t)];
    }
    double phi = std::atan2(-c, s);
    if (phi < 0) phi += 2 * M_PI;
    return phi / w;
}

TEST(AmpEngineRates, ReportedLatencyIsTheDelayThroughTheEngine) {
    for (double rate : kRates) {
        SCOPED_TRACE(rate);
        // No slots: the core passes its input, so what remains is the bridge
        // and, below 40000 Hz, the anti-alias filter, whose delay is not
        // part of the reported latency.
        auto engine = vesh::createAmpEngine();
        engine->prepare(rate, 256);
        auto& core = impl(*engine);
        double filter = 0.0;
        if (core.antiAliasOn()) filter = antiAliasDelay(core.antiAlias(), 100.0) * rate;
        const double bridge = toneDelay(*engine, rate) - filter;
        // The latency is the bridge delay rounded to whole samples.
        EXPECT_NEAR(engine->latencySamples(), bridge, 0.501);
        EXPECT_EQ(engine->latencySamples() > 0, rate != 48000);
    }
}

}  // namespace
