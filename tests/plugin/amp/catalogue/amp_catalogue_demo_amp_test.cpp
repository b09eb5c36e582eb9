// The bundled demo amp: its designed network, the files the build writes
// into resources/models and the panel layout that goes with it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/amp/amp_engine.h"
#include "plugin/amp/params/amp_knobs.h"
#include "plugin/amp/catalogue/catalogue_scan.h"
#include "plugin/amp/catalogue/panel_layout.h"
#include "tests/support/temp_dir.h"
#include "tools/amp_model_maker/demo_amp_model.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh;

enum { kGain, kBass, kMiddle, kTreble, kMaster };

std::unique_ptr<vesh::AmpEngine> demoEngine() {
    auto engine = vesh::createAmpEngine();
    std::string message;
    const std::string eco = vesh::ampmodel::makeDemoAmpDocument("eco").dump();
    const std::string hq = vesh::ampmodel::makeDemoAmpDocument("hq").dump();
    EXPECT_TRUE(engine->loadChannelFromMemory(0, eco, hq, "demo.eco.nam", "demo.hq.nam", &message)) << message;
    engine->selectSlot(0);
    return engine;
}

struct Knobs {
    float gain = 0.5f, bass = 0.5f, middle = 0.5f, treble = 0.5f, master = 0.5f;
};

// Plays a sine through the demo amp and returns the settled output.
std::vector<float> play(const Knobs& k, double hz, float amplitude, int n = 48000 / 4) {
    auto engine = demoEngine();
    const float values[] = {k.gain, k.bass, k.middle, k.treble, k.master};
    for (int i = 0; i < 5; ++i) engine->setKnob(i, values[i]);
    engine->snapToSelection();
    const int settle = 4800;
    std::vector<float> in(static_cast<std::size_t>(settle + n)), out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / 48000.0));
    for (std::size_t pos = 0; pos < in.size(); pos += 256) {
        const int len = static_cast<int>(std::min<std::size_t>(256, in.size() - pos));
        engine->process(in.data() + pos, out.data() + pos, len);
    }
    return std::vector<float>(out.begin() + settle, out.end());
}

// Amplitude of the component at hz (a whole number of periods is not
// needed: a Hann window keeps the leakage small).
double amplitudeAt(const std::vector<float>& x, double hz) {
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(x.size()));
        const double ph = 2.0 * M_PI * hz * static_cast<double>(i) / 48000.0;
        re += w * x[i] * std::cos(ph);
        im += w * x[i] * std::sin(ph);
        wsum += w;
    }
    return 2.0 * std::hypot(re, im) / wsum;
}

double db(double ratio) { return 20.0 * std::log10(ratio); }

// Harmonics 2..9 against the fundamental.
double distortion(const std::vector<float>& x, double hz) {
    double harmonics = 0.0;
    for (int h = 2; h <= 9; ++h) harmonics += std::pow(amplitudeAt(x, hz * h), 2.0);
    return std::sqrt(harmonics) / amplitudeAt(x, hz);
}

TEST(DemoAmp, ModelHasTheCanonicalKnobs) {
    auto engine = demoEngine();
    const vesh::EngineChannel* slot = engine->slotAt(0);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->head.channelId, "demo_crunch");
    EXPECT_TRUE(slot->head.hasEco && slot->head.hasHq);
    std::vector<int> kinds;
    for (const auto& knob : slot->head.knobs) kinds.push_back(knobKindOf(knob.name));
    EXPECT_EQ(kinds, (std::vector<int>{0, 1, 2, 3, 5}));
}

TEST(DemoAmp, GainDrivesASmoothSaturation) {
    double previous = -1.0;
    for (float gain : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        Knobs k;
        k.gain = gain;
        const std::vector<float> out = play(k, 220.0, 0.3f);
        const double thd = distortion(out, 220.0);
        EXPECT_GT(thd, previous) << "gain " << gain;
        previous = thd;
        if (gain == 0.0f) {
            EXPECT_LT(thd, 0.03);
        }
        if (gain == 1.0f) {
            EXPECT_GT(thd, 0.25);
        }
        // A soft clipper's harmonics fall away: no fold-back into high
        // orders.
        EXPECT_GT(amplitudeAt(out, 660.0), amplitudeAt(out, 1980.0)) << "gain " << gain;
        float peak = 0.0f;
        for (float v : out) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
        }
        EXPECT_LT(peak, 1.0f) << "gain " << gain;
    }
}

TEST(DemoAmp, ToneKnobsTiltTheSpectrum) {
    struct Case {
        const char* knob;
        float Knobs::*field;
        double hz;
    };
    const Case cases[] = {
        {"bass", &Knobs::bass, 80.0},
        {"middle", &Knobs::middle, 450.0},
        {"treble", &Knobs::treble, 2500.0},
    };
    for (const auto& c : cases) {
        Knobs low, high;
        low.gain = high.gain = 0.0f;   // nearly linear, so levels compare
        low.*c.field = 0.0f;
        high.*c.field = 1.0f;
        const double range = db(amplitudeAt(play(high, c.hz, 0.05f), c.hz) / amplitudeAt(play(low, c.hz, 0.05f), c.hz));
        EXPECT_GT(range, 15.0) << c.knob;
    }
    // Every tone knob at its middle: flat within 1.5 dB from 60 Hz to 2 kHz.
    Knobs flat;
    flat.gain = 0.0f;
    const double reference = amplitudeAt(play(flat, 1000.0, 0.05f), 1000.0);
    for (double hz : {60.0, 150.0, 400.0, 2000.0})
        EXPECT_NEAR(db(amplitudeAt(play(flat, hz, 0.05f), hz) / reference), 0.0, 1.5) << hz;
}

// As a real amp's, the response starts with the input and peaks there: the
// engine reports no latency at 48 kHz, so none may hide in the weights.
TEST(DemoAmp, ImpulseResponsePeaksAtOnce) {
    for (const Knobs& k : {Knobs{}, Knobs{0.0f, 1.0f, 0.0f, 1.0f, 0.5f}}) {
        auto engine = demoEngine();
        const float values[] = {k.gain, k.bass, k.middle, k.treble, k.master};
        for (int i = 0; i < 5; ++i) engine->setKnob(i, values[i]);
        engine->snapToSelection();
        ASSERT_EQ(engine->latencySamples(), 0);
        const int at = 2048;
        std::vector<float> in(4096, 0.0f), out(in.size());
        in[at] = 0.01f;
        for (std::size_t pos = 0; pos < in.size(); pos += 256) engine->process(in.data() + pos, out.data() + pos, 256);
        std::size_t peak = 0;
        for (std::size_t i = 0; i < out.size(); ++i)
            if (std::fabs(out[i]) > std::fabs(out[peak])) peak = i;
        EXPECT_EQ(peak, static_cast<std::size_t>(at)) << "bass " << k.bass;
        EXPECT_EQ(out[at - 1], 0.0f);
    }
}

TEST(DemoAmp, MasterScalesTheLevel) {
    Knobs quiet, loud;
    quiet.master = 0.0f;
    loud.master = 1.0f;
    const double range = db(amplitudeAt(play(loud, 220.0, 0.3f), 220.0) / amplitudeAt(play(quiet, 220.0, 0.3f), 220.0));
    EXPECT_GT(range, 30.0);
}

// The files the build generates into resources/models and the layout in
// resources/panels.
TEST(DemoAmp, BundledFilesScanAsOneChannelWithItsPanel) {
    const fs::path models = fs::path(VESH_BINARY_DIR) / "resources/models";
    if (!fs::exists(models / "demo_crunch.eco.nam"))
        GTEST_SKIP() << "no demo amp in " << models << " (the build's demo amp step did not run)";
    AmpCatalogue catalogue;
    scanAmpSources(catalogue, {}, models);
    EXPECT_EQ(catalogue.log, "");
    ASSERT_EQ(catalogue.channels.size(), 1u);
    const AmpChannel& demo = catalogue.channels[0];
    EXPECT_EQ(demo.channelId, "demo_crunch");
    EXPECT_TRUE(demo.hasEco && demo.hasHq);
    EXPECT_EQ(vesh::test::readFile(models / "demo_crunch.hq.nam"), vesh::ampmodel::makeDemoAmpDocument("hq").dump());

    const nlohmann::json panel = loadPanelLayout(fs::path(VESH_SOURCE_DIR) / "resources/panels", ampKeyOf(demo));
    ASSERT_EQ(panel["ok"], true) << panel.dump();
    std::vector<std::string> controls;
    for (const auto& control : panel["layout"]["controls"])
        if (control.value("type", "") == "knob") controls.push_back(control.value("knob", ""));
    std::vector<std::string> knobs;
    for (const auto& knob : demo.knobs) knobs.push_back(knob.name);
    EXPECT_EQ(controls, knobs);
}

}  // namespace
