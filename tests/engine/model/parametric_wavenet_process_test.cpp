/*
 * Checks the output of process and processKnobRamp, mainly by playing the same samples through a
 * second path and bounding the largest difference. PlainNet is one such path: the NAM core's
 * WaveNet with the knobs as extra input rows, where the parametric net folds them into precomputed
 * terms. Other tests compare with recorded captures, or set two parametric nets against each
 * other. The comparisons with PlainNet call prepare, setKnobs and prewarm in that order before the
 * first block, and cut the signal at the same places for both nets.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/model/parametric_wavenet.h"
#include "sdk/nam/dsp.h"
#include "sdk/nam/model_factory.h"
#include "sdk/nam/wavenet.h"
#include "sdk/nam/wavenet_config.h"
#include "tests/sdk/nam/nam_test_data.h"
#include "tests/support/seeded_values.h"
#include "tests/support/signal_measures.h"
#include "tools/amp_model_maker/amp_model_maker.h"

namespace {

using nlohmann::json;
using vesh::ampmodel::Topology;
using vesh::test::deviation;
using vesh::test::maxAbsDiff;
using vesh::test::rms;

constexpr double kRate = 48000.0;

// 0.5 s of two sines, then 0.25 s of uniform noise in [-0.3, 0.3).
std::vector<float> testSignal(int length = 36000) {
    std::vector<float> x(static_cast<size_t>(length));
    std::uint32_t state = 12345;
    for (int i = 0; i < length; ++i) {
        // A length of 24000 or less therefore gives the sines alone.
        if (i < 24000) {
            const double t = i / kRate;
            x[static_cast<size_t>(i)] =
                static_cast<float>(0.5 * std::sin(2 * M_PI * 110 * t) + 0.1 * std::sin(2 * M_PI * 1000 * t));
        } else {
            // A linear congruential step that relies on unsigned wrap at 2^32, so the noise is the
            // same on each run. The upper 24 bits divided by 2^24 lie in [0, 1), which * 0.6 - 0.3
            // maps to the range wanted.
            state = state * 1664525u + 1013904223u;
            x[static_cast<size_t>(i)] = static_cast<float>((state >> 8) / 16777216.0 * 0.6 - 0.3);
        }
    }
    return x;
}

// A config that reaches nearly every path of the layer computation: gated
// and blended layers, the FiLM sites (shifted and not), head 1x1, grouped
// convolutions, a layer array without layer 1x1 and a post-stack head.
json everySiteConfig(int knobCount) {
    // The number of condition rows: the audio, then one row for each knob.
    const int q = 1 + knobCount;
    auto site = [](bool shift) { return json{{"active", true}, {"shift", shift}, {"groups", 1}}; };
    json a0 = {{"input_size", q},
               {"condition_size", q},
               {"channels", 4},
               {"bottleneck", 3},
               {"kernel_size", 3},
               {"dilations", {1, 2, 5}},
               {"activation", {"Tanh", {{"type", "LeakyReLU"}, {"negative_slope", 0.2}}, "SiLU"}},
               {"gating_mode", {"gated", "blended", "none"}},
               {"secondary_activation", {"Sigmoid", "Sigmoid", nullptr}},
               {"head", {{"out_channels", 2}, {"kernel_size", 2}, {"bias", true}}},
               {"layer1x1", {{"active", true}, {"groups", 1}}},
               {"head1x1", {{"active", true}, {"out_channels", 2}, {"groups", 1}}},
               {"groups_input", 1},
               {"groups_input_mixin", 1}};
    const char* sites[] = {"conv_pre_film",       "conv_post_film",       "input_mixin_pre_film",
                           "input_mixin_post_film", "activation_pre_film", "activation_post_film",
                           "layer1x1_post_film",  "head1x1_post_film"};
    // Indices 1, 4 and 7 (conv post, activation pre and head 1x1 post) get a scale only and the
    // others a scale and a shift, so both forms of FiLM occur within one layer.
    for (int s = 0; s < 8; ++s) a0[sites[s]] = site(s % 3 != 1);
    // sdk/nam follows the reference in modulating the layer 1x1 output of
    // blended layers only; that site is checked on its own elsewhere.
    a0.erase("layer1x1_post_film");
    // The sizes chain to a0: input_size 4 is its channels, and channels 2 is its head
    // out_channels. With layer1x1 off, the bottleneck has to equal the channels.
    json a1 = {{"input_size", 4},
               {"condition_size", q},
               {"channels", 2},
               {"bottleneck", 2},
               {"kernel_size", 2},
               {"dilations", {1, 4}},
               {"activation", "Tanh"},
               {"head", {{"out_channels", 2}, {"kernel_size", 1}, {"bias", false}}},
               {"layer1x1", {{"active", false}}},
               {"groups_input", 2},
               {"conv_pre_film", site(true)},
               {"activation_post_film", site(false)},
               {"input_mixin_post_film", site(true)}};
    return {{"layers", {a0, a1}},
            {"head", {{"channels", 3}, {"out_channels", 1}, {"kernel_sizes", {2, 1}}, {"activation", "Tanh"}}},
            {"head_scale", 0.7}};
}

// Centred above 0: with zero-mean weights the chain of FiLM scales squeezes
// the signal to nearly nothing.
std::vector<float> seededWeights(long count, std::uint32_t seed) {
    std::vector<float> w = vesh::test::seededValues(static_cast<size_t>(count), seed, 0.8f, 0.3f);
    // The stream ends with the head scale, kept equal to the head_scale in everySiteConfig.
    w.back() = 0.7f;
    return w;
}

// A config and the weights that fit it, kept together so that both nets of a comparison are built
// from the same pair.
struct Model {
    json config;
    std::vector<float> weights;
};

Model makerModel(Topology t, int knobs, bool film, std::uint64_t seed = 5) {
    float scale = 1.0f;
    // makeWeights writes scale and makeConfig reads it, so the two calls must stay in this order.
    auto w = vesh::ampmodel::makeWeights(t, knobs, film, seed, &scale);
    return {vesh::ampmodel::makeConfig(t, knobs, film, scale), std::move(w)};
}

Model everySiteModel(int knobs) {
    json config = everySiteConfig(knobs);
    // This config does not come from the model maker, so the NAM core supplies the length of its
    // weight list.
    const long count = nam::wavenet::WaveNet::expectedWeightCount(nam::wavenet::parseConfig(config, kRate));
    return {config, seededWeights(count, 99)};
}

// Plays the NAM core's WaveNet with the knobs as constant (or per-sample)
// extra input channels: the plain form of the folded network.
class PlainNet {
public:
    // block is the largest n that run may be given, since the input rows are sized to it.
    PlainNet(const Model& m, int block) : block_(block) {
        json config = m.config;
        // Makes the NAM core take 1 + knobs input channels instead of one. The change is made on a
        // copy, so the model itself still fits the parametric net.
        config["in_channels"] = config["layers"][0]["input_size"];
        dsp_ = nam::createDsp(json{{"version", "0.7.0"},
                                   {"architecture", "WaveNet"},
                                   {"config", config},
                                   {"weights", m.weights},
                                   {"sample_rate", kRate}});
        // Set ahead of reset, so that the reset on the next line also runs the prewarm.
        dsp_->setPrewarmOnReset(true);
        dsp_->reset(kRate, block);
        rows_.assign(static_cast<size_t>(dsp_->numInputChannels()), std::vector<float>(static_cast<size_t>(block)));
    }
    // knobsAt(i, j): knob j at sample i of the block.
    template <class KnobsAt>
    void run(const float* in, float* out, int n, KnobsAt knobsAt) {
        std::vector<float*> ins;
        for (size_t r = 0; r < rows_.size(); ++r) ins.push_back(rows_[r].data());
        std::copy(in, in + n, rows_[0].begin());
        // Row r carries knob r - 1, because row 0 is the audio. With one input channel the loop
        // does nothing and knobsAt is not called.
        for (size_t r = 1; r < rows_.size(); ++r)
            for (int i = 0; i < n; ++i) rows_[r][static_cast<size_t>(i)] = knobsAt(i, static_cast<int>(r - 1));
        float* outs[] = {out};
        dsp_->process(ins.data(), outs, n);
    }
    nam::DSP& dsp() { return *dsp_; }

private:
    std::unique_ptr<nam::DSP> dsp_;
    int block_;
    std::vector<std::vector<float>> rows_;
};

TEST(ParametricWaveNetProcess, NoKnobModelPlaysLikePlainWaveNet) {
    struct Case {
        const char* what;
        Model model;
        int block;
    };
    const Case cases[] = {
        {"small", makerModel(Topology::Small, 0, false), 512},
        {"small, odd block", makerModel(Topology::Small, 0, false), 37},
        {"fused3", makerModel(Topology::Fused3, 0, false), 512},
        {"fused8", makerModel(Topology::Fused8, 0, false), 512},
        {"fused8 FiLM", makerModel(Topology::Fused8, 0, true), 64},
        {"every site", everySiteModel(0), 100},
    };
    const std::vector<float> input = testSignal();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vesh::ParametricWaveNet net(c.model.config, c.model.weights, kRate);
        net.prepare(c.block);
        // These models have no knobs, so there are no values to read and null will do.
        net.setKnobs(nullptr);
        net.prewarm();
        PlainNet plain(c.model, c.block);
        std::vector<float> ours(input.size()), theirs(input.size());
        for (size_t at = 0; at < input.size(); at += static_cast<size_t>(c.block)) {
            // The last block may be shorter: in blocks of 37, the 36000 samples leave 36 for it.
            const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(c.block), input.size() - at));
            net.process(input.data() + at, ours.data() + at, n);
            plain.run(input.data() + at, theirs.data() + at, n, [](int, int) { return 0.0f; });
        }
        const double r = rms(theirs);
        EXPECT_GT(deviation(theirs), 1e-2) << "a model deaf to its input shows nothing";
        // The bound is 1e-4 in absolute terms while the RMS is at most 1, and grows in proportion
        // above that.
        EXPECT_LE(maxAbsDiff(ours, theirs), 1e-4 * std::max(1.0, r)) << "rms " << r;
    }
}

// Public captures through the parametric net against the reference NAM
// implementation's own output.
TEST(ParametricWaveNetProcess, PlaysPublicCapturesLikeReference) {
    const std::string dir = std::string(VESH_TESTDATA_DIR) + "/nam/";
    std::ifstream indexFile(dir + "index.json");
    if (!indexFile) GTEST_SKIP() << "no reference captures in " << dir;
    const json index = json::parse(indexFile);
    const std::vector<float> input = nam_test::readF32(dir + index["input"].get<std::string>());
    ASSERT_FALSE(input.empty());
    int played = 0;
    for (const json& c : index["cases"]) {
        if (c.value("architecture", "") != "WaveNet" || c.contains("slimmable_sizes")) continue;
        std::ifstream f(dir + c["model"].get<std::string>());
        const json doc = json::parse(f);
        if (doc["config"].contains("condition_dsp") && !doc["config"]["condition_dsp"].is_null()) continue;
        SCOPED_TRACE(c["model"].get<std::string>());
        vesh::ParametricWaveNet net(doc["config"], doc["weights"].get<std::vector<float>>(), kRate);
        net.prepare(512);
        net.prewarm();
        const std::vector<float> reference = nam_test::readF32(dir + c["reference"].get<std::string>());
        // The two are compared sample by sample from the start with no alignment, so their lengths
        // have to agree.
        ASSERT_EQ(reference.size(), input.size());
        std::vector<float> out(input.size());
        for (size_t at = 0; at < input.size(); at += 512) {
            const int n = static_cast<int>(std::min<size_t>(512, input.size() - at));
            net.process(input.data() + at, out.data() + at, n);
        }
        EXPECT_LE(maxAbsDiff(out, reference), 1e-4 * std::max(1.0, rms(reference)));
        ++played;
    }
    // Fails if the filters above left no capture to play.
    EXPECT_GT(played, 0);
}

// The folded knob terms compute what the unfolded net computes with the
// knobs as input rows, held or ramped.
TEST(ParametricWaveNetProcess, FoldedKnobsMatchKnobsAsInputRows) {
    struct Case {
        const char* what;
        Model model;
    };
    const Case cases[] = {
        {"small, 3 knobs", makerModel(Topology::Small, 3, false)},
        {"small FiLM, 2 knobs", makerModel(Topology::Small, 2, true)},
        {"fused3 FiLM, 4 knobs", makerModel(Topology::Fused3, 4, true)},
        {"every site, 2 knobs", everySiteModel(2)},
    };
    const int block = 256;
    const std::vector<float> input = testSignal(block * 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vesh::ParametricWaveNet net(c.model.config, c.model.weights, kRate);
        const int p = net.knobCount();
        std::vector<float> a(static_cast<size_t>(p)), b(static_cast<size_t>(p));
        for (int j = 0; j < p; ++j) {
            // a rises with the knob index (0.1, 0.3, 0.5, 0.7) and b falls (0.9, 0.65, 0.4, 0.15).
            // With 3 or 4 knobs, one ramp thus moves some of them up and others down.
            a[static_cast<size_t>(j)] = 0.1f + 0.2f * static_cast<float>(j);
            b[static_cast<size_t>(j)] = 0.9f - 0.25f * static_cast<float>(j);
        }
        net.prepare(block);
        net.setKnobs(a.data());
        net.prewarm();
        PlainNet plain(c.model, block);
        // The plain net prewarmed on zero knob rows; settle it at a first.
        std::vector<float> silence(block, 0.0f), scratch(block);
        // 40 * 256 = 10240 samples exceed Fused3's receptive field of 6347, so nothing played at
        // zero knobs is left in the history.
        for (int k = 0; k < 40; ++k)
            plain.run(silence.data(), scratch.data(), block, [&](int, int j) { return a[static_cast<size_t>(j)]; });

        std::vector<float> ours(input.size()), theirs(input.size());
        const float inv = 1.0f / static_cast<float>(block);
        for (int blk = 0; blk < 24; ++blk) {
            const size_t at = static_cast<size_t>(blk) * block;
            // Blocks 8 and 16 ramp a -> b and b -> a; the rest hold.
            const bool ramp = blk == 8 || blk == 16;
            // The knobs in force when the block starts: a up to and including block 8, b for
            // blocks 9 to 16, and a again from 17. For a held block, to is the same as from.
            const std::vector<float>& from = blk < 9 ? a : (blk < 17 ? b : a);
            const std::vector<float>& to = blk == 8 ? b : (blk == 16 ? a : from);
            if (ramp) {
                // The net gets no setKnobs after this. The held blocks that follow match only if
                // the ramp itself leaves the net at its target.
                net.processKnobRamp(input.data() + at, ours.data() + at, block, to.data());
                plain.run(input.data() + at, theirs.data() + at, block, [&](int i, int j) {
                    const float delta = to[static_cast<size_t>(j)] - from[static_cast<size_t>(j)];
                    // The position within the ramp is (i + 1) / block: the first sample has
                    // already moved by 1/256 of the way, and the last one, i = 255, is at the
                    // target.
                    return delta * (static_cast<float>(i + 1) * inv) + from[static_cast<size_t>(j)];
                });
            } else {
                net.process(input.data() + at, ours.data() + at, block);
                plain.run(input.data() + at, theirs.data() + at, block,
                          [&](int, int j) { return from[static_cast<size_t>(j)]; });
            }
        }
        const double r = rms(theirs);
        EXPECT_GT(deviation(theirs), 1e-2) << "a model deaf to its input shows nothing";
        EXPECT_LE(maxAbsDiff(ours, theirs), 1e-4 * std::max(1.0, r)) << "rms " << r;
    }
}

// After a ramp the terms must be the very ones that setKnobs computes from the target. If the
// interpolated values were kept instead, their rounding would stay in the held sound and could add
// up from one ramp to the next.
TEST(ParametricWaveNetProcess, RampEndsOnSetKnobsTermsBitForBit) {
    struct Case {
        int n;
    };
    const Model m = everySiteModel(3);
    const float from[] = {0.2f, 0.7f, 0.0f};
    const float to[] = {0.9f, 0.1f, 1.0f};
    for (const Case& c : {Case{1}, Case{2}, Case{77}, Case{512}}) {
        SCOPED_TRACE(c.n);
        // prepare is not called, so the initial block length of 512 applies, and the longest case
        // just fits into one block.
        vesh::ParametricWaveNet ramped(m.config, m.weights, kRate);
        vesh::ParametricWaveNet direct(m.config, m.weights, kRate);
        ramped.setKnobs(from);
        direct.setKnobs(to);
        const std::vector<float> in = testSignal(c.n);
        std::vector<float> out(static_cast<size_t>(c.n));
        ramped.processKnobRamp(in.data(), out.data(), c.n, to);
        ASSERT_EQ(ramped.conditionConvs().size(), direct.conditionConvs().size());
        for (size_t k = 0; k < ramped.conditionConvs().size(); ++k) {
            const vesh::CondConv1x1& r = *ramped.conditionConvs()[k];
            // The ramp must be over when the call returns, so that a following process plays on
            // the held term.
            EXPECT_FALSE(r.rampActive());
            EXPECT_EQ(0, std::memcmp(r.term().data(), direct.conditionConvs()[k]->term().data(),
                                     sizeof(float) * r.term().size()))
                << "condition conv " << k;
        }
        EXPECT_EQ(0, std::memcmp(ramped.knobValues(), to, sizeof to));
    }
}

TEST(ParametricWaveNetProcess, RampOfOneSampleUsesNewTermAndEmptyRampDoesNothing) {
    const Model m = makerModel(Topology::Small, 2, true);
    const float from[] = {0.1f, 0.4f};
    const float to[] = {0.8f, 0.95f};
    const float x[] = {0.3f};

    // One sample ramped to the new knobs equals one sample played at them
    // (the single step (new - old) * 1 + old lands on new up to a rounding).
    vesh::ParametricWaveNet ramped(m.config, m.weights, kRate), held(m.config, m.weights, kRate);
    // Neither net is prewarmed, so both begin with the same history and differ in their knobs
    // alone.
    ramped.setKnobs(from);
    held.setKnobs(to);
    float yRamp = 0, yHeld = 0;
    ramped.processKnobRamp(x, &yRamp, 1, to);
    held.process(x, &yHeld, 1);
    EXPECT_NEAR(yRamp, yHeld, 1e-6f * std::max(1.0f, std::fabs(yHeld)));

    // n = 0 writes nothing and keeps the knobs.
    float untouched = 42.0f;
    vesh::ParametricWaveNet idle(m.config, m.weights, kRate);
    idle.setKnobs(from);
    idle.processKnobRamp(x, &untouched, 0, to);
    EXPECT_EQ(untouched, 42.0f);
    EXPECT_EQ(0, std::memcmp(idle.knobValues(), from, sizeof from));
}

TEST(ParametricWaveNetProcess, CallsLongerThanTheBlockPlayInPieces) {
    // The reference is prepared for the whole call; the other one for a
    // quarter of it, with a ragged last piece.
    const Model m = everySiteModel(2);
    const float from[] = {0.2f, 0.7f};
    const float to[] = {0.9f, 0.1f};
    // Four full pieces of 64 and a last one of 17, 273 samples in all.
    const int n = 4 * 64 + 17;
    const std::vector<float> in = testSignal(n);
    struct Case {
        const char* what;
        bool ramp;
    };
    // The ramp case asks for more than splitting the call: the interpolation has to run over all
    // 273 samples, with each piece going on where the one before it stopped. A ramp restarted in
    // each piece would reach its target after 64 samples and miss the reference.
    for (const Case c : {Case{"constant knobs", false}, Case{"knob ramp", true}}) {
        SCOPED_TRACE(c.what);
        vesh::ParametricWaveNet whole(m.config, m.weights, kRate), pieces(m.config, m.weights, kRate);
        whole.prepare(n);
        pieces.prepare(64);
        // The fill of 42 makes samples that a piece failed to write stand out in the comparison.
        std::vector<float> expected(n), out(n, 42.0f);
        for (vesh::ParametricWaveNet* net : {&whole, &pieces}) {
            net->setKnobs(from);
            float* y = net == &whole ? expected.data() : out.data();
            if (c.ramp)
                net->processKnobRamp(in.data(), y, n, to);
            else
                net->process(in.data(), y, n);
        }
        EXPECT_GT(deviation(expected), 1e-3);
        EXPECT_LE(maxAbsDiff(out, expected), 1e-5 * std::max(1.0, rms(expected)));
        // sizeof to fits either choice, as both arrays hold two floats.
        EXPECT_EQ(0, std::memcmp(pieces.knobValues(), c.ramp ? to : from, sizeof to));
    }
}

// Across a knob ramp the output moves no faster than the signal itself does
// at either knob setting, where a knob jump shows a step.
TEST(ParametricWaveNetProcess, RampedKnobsKeepOutputContinuous) {
    const Model m = makerModel(Topology::Fused3, 4, true, 11);
    const int block = 512;
    const float lo[] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float hi[] = {1.0f, 1.0f, 1.0f, 1.0f};
    // A slow sine: consecutive samples differ little, so a knob step stands out.
    std::vector<float> in(static_cast<size_t>(block) * 6);
    // Neighbouring samples differ by at most 0.4 * 2 * pi * 50 / 48000, about 0.0026.
    for (size_t i = 0; i < in.size(); ++i) in[i] = 0.4f * static_cast<float>(std::sin(2 * M_PI * 50.0 * i / kRate));

    // Plays six blocks with the knobs at lo in blocks 0 to 2 and at hi in blocks 4 and 5. Block 3
    // either ramps between them or starts with a plain setKnobs, which is the only difference
    // between the two runs.
    auto run = [&](bool ramp, std::vector<float>* out) {
        vesh::ParametricWaveNet net(m.config, m.weights, kRate);
        net.prepare(block);
        net.setKnobs(lo);
        net.prewarm();
        out->assign(in.size(), 0.0f);
        for (int b = 0; b < 6; ++b) {
            const size_t at = static_cast<size_t>(b) * block;
            if (b == 3 && ramp)
                net.processKnobRamp(in.data() + at, out->data() + at, block, hi);
            else {
                if (b == 3) net.setKnobs(hi);
                net.process(in.data() + at, out->data() + at, block);
            }
        }
    };
    // Finds the largest step between neighbours inside [from, to). The first difference taken is
    // y[from + 1] - y[from], so a step into from is not included.
    auto maxStep = [](const std::vector<float>& y, size_t from, size_t to) {
        double s = 0;
        for (size_t i = from + 1; i < to; ++i) s = std::max(s, std::fabs(double(y[i]) - y[i - 1]));
        return s;
    };
    std::vector<float> ramped, jumped;
    run(true, &ramped);
    run(false, &jumped);
    const size_t b = block;
    // What the signal does at held knobs, before and after the change. Block 3 is left out so that
    // the ramp is not measured against itself.
    const double own = std::max(maxStep(ramped, 0, 3 * b), maxStep(ramped, 4 * b, 6 * b));
    // Reaches one sample past the ramp on each side, from 1535 to 2048, so the joins into and out
    // of it are measured too.
    const double acrossRamp = maxStep(ramped, 3 * b - 1, 4 * b + 1);
    // The one step at which the knobs switch, from sample 1535 to 1536.
    const double jump = std::fabs(double(jumped[3 * b]) - jumped[3 * b - 1]);
    EXPECT_LE(acrossRamp, 1.5 * own) << "own " << own << " jump " << jump;
    // The control for the bound above: the same knob change without a ramp has to exceed twice the
    // signal's own step, while the ramp stays within 1.5 times.
    EXPECT_GT(jump, 2.0 * own) << "the knobs make no audible difference; the test shows nothing";
}

}  // namespace
