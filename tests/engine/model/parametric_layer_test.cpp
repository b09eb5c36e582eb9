/*
 * Checks the knob-conditioned parts of a WaveNet layer against sums recomputed in the tests.
 * CondConv1x1 folds the knob columns and the bias into one term per row, FilmConv uses such a
 * convolution to scale and shift a signal, and ParametricLayer places both around its own
 * convolution and 1x1 stages. Parts are given their weights before their knobs, because the term
 * is computed from both. Where the order of rounding matters, results are compared exactly; Eigen
 * products get a small tolerance.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/model/cond_conv1x1.h"
#include "engine/model/film_conv.h"
#include "engine/model/parametric_layer.h"
#include "sdk/nam/activations.h"
#include "tests/support/seeded_values.h"

namespace {

using nam::activations::ActivationConfig;
using nam::activations::ActivationType;
using vesh::test::seededValues;

// Feeds w from its start. No end is passed along, so w must hold at least as many values as the
// part reads, which is why callers size it with numWeights().
template <class T>
void load(T& part, const std::vector<float>& w) {
    std::vector<float>::const_iterator it = w.cbegin();
    part.setWeights(it);
}

// The term is the bias plus knob times weight, column by column, summed in double and rounded to
// float at the end. The audio weight, the first in a row, must not enter it, hence the conspicuous
// 9 in the first case.
TEST(CondConv1x1, AccumulatesKnobTermsInDouble) {
    struct Case {
        const char* what;
        std::vector<float> weights;  // rows of [audio, knobs...], then biases
        std::vector<float> knobs;
        float expected;
    };
    // First case: 1 + 8e-8 lies past the midpoint to the next float and rounds up to 1.00000012.
    // Second: 1 + 1e17 is 1e17 even in double, so subtracting 1e17 leaves 0; adding the bias last
    // would give 1. Third: 0.125 + 0.25 - 0.5 = -0.125.
    const Case cases[] = {
        // Each product is below half an ulp of 1; only their sum in double
        // moves the float result.
        {"sum below float resolution", {9.0f, 4e-8f, 4e-8f, 1.0f}, {1.0f, 1.0f}, 1.00000012f},
        // Bias first, then the columns in order: the bias is absorbed.
        {"bias then columns", {0.0f, 1e17f, -1e17f, 1.0f}, {1.0f, 1.0f}, 0.0f},
        {"plain", {2.0f, 0.5f, -0.25f, 0.125f}, {0.5f, 2.0f}, 0.125f + 0.25f - 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One input column for the audio plus one per knob, and a single output row with a bias.
        vesh::CondConv1x1 conv(1 + static_cast<int>(c.knobs.size()), 1, true, 1);
        load(conv, c.weights);
        conv.setKnobs(c.knobs.data());
        EXPECT_EQ(conv.term()[0], c.expected);
    }
    // Without a bias the term starts from 0; at zero knobs it is the bias.
    vesh::CondConv1x1 noBias(3, 2, false, 1);
    // The rows are {1, 2, 3} and {4, 5, 6}; 1 and 4 belong to the audio. The terms are 1 + 0.75 =
    // 1.75 and 2.5 + 1.5 = 4.
    load(noBias, {1, 2, 3, 4, 5, 6});
    const float k[] = {0.5f, 0.25f};
    noBias.setKnobs(k);
    EXPECT_EQ(noBias.term()[0], 2.0f * 0.5f + 3.0f * 0.25f);
    EXPECT_EQ(noBias.term()[1], 5.0f * 0.5f + 6.0f * 0.25f);
}

// During a ramp each sample has its own column of terms. Sample i has covered (i + 1) / n of the
// way, so the first sample already moves and a ramp of length 1 goes to the target at once.
TEST(CondConv1x1, RampMovesTermsLinearlyPerSample) {
    vesh::CondConv1x1 conv(3, 4, true, 1);
    load(conv, seededValues(conv.numWeights(), 3));
    // Sized for the longest ramp below, 64 samples.
    conv.prepare(64);
    const float from[] = {0.1f, 0.9f};
    const float to[] = {0.7f, 0.2f};
    // Copied after the weights are loaded, so it gives the terms that conv itself would have at
    // the new knobs.
    vesh::CondConv1x1 target(conv);
    target.setKnobs(to);
    conv.setKnobs(from);
    // A copy, not a reference, because the terms of conv change in the loop.
    const std::vector<float> old = conv.term();
    for (int n : {1, 5, 64}) {
        SCOPED_TRACE(n);
        // Starts each length from the same terms, since the previous pass ended at the target.
        conv.setKnobs(from);
        conv.beginRamp(to, n);
        ASSERT_TRUE(conv.rampActive());
        const float inv = 1.0f / static_cast<float>(n);
        for (int i = 0; i < n; ++i)
            for (int r = 0; r < 4; ++r) {
                // Difference, fraction, product and sum are formed in this order in float, as the
                // exact comparison requires. For n = 5 and i = 1 the fraction is 2 * 0.2 = 0.4.
                const float delta = target.term()[r] - old[r];
                const float frac = static_cast<float>(i + 1) * inv;
                const float step = delta * frac;
                EXPECT_EQ(conv.termColumn(i)[r], step + old[r]) << i << "," << r;
            }
        conv.endRamp();
        EXPECT_FALSE(conv.rampActive());
        // The last ramp column may miss the target by rounding, as it is old plus a rounded step.
        // After endRamp the terms must match those from setKnobs bit for bit, so repeated ramps
        // cannot drift.
        EXPECT_EQ(0, std::memcmp(conv.term().data(), target.term().data(), 4 * sizeof(float)));
    }
}

// Runs the copying and the in-place call on the same data and expects the same floats from both,
// with and without the shift.
TEST(FilmConv, ScalesThenAddsShiftWithEachStepRounded) {
    struct Case {
        bool shift;
    };
    for (const Case& c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.shift);
        const int size = 3, n = 5;
        // Two input columns, audio and one knob. The convolution has size rows for the scale,
        // followed by size more for the shift when that is on.
        vesh::FilmConv film(2, size, c.shift, 1);
        load(film.conv(), seededValues(film.conv().numWeights(), 8));
        const float knob[] = {0.35f};
        film.conv().setKnobs(knob);
        const std::vector<float> x = seededValues(n, 1);
        const std::vector<float> v = seededValues(size * n, 2, 4.0f);
        std::vector<float> copy(static_cast<size_t>(size * n)), inPlace(v);
        film.apply(v.data(), size, copy.data(), size, x.data(), n);
        film.applyInPlace(inPlace.data(), size, x.data(), n);
        const nam::Matrix& w = film.conv().weight();
        const std::vector<float>& t = film.conv().term();
        for (int i = 0; i < n; ++i)
            for (int r = 0; r < size; ++r) {
                // Scale: audio times its weight, plus the folded term, then times the value.
                // Samples lie one after another, so row r of sample i is at i * size + r.
                const float xs = x[i] * w(r, 0);
                const float s = xs + t[r];
                const float sv = s * v[i * size + r];
                float expected = sv;
                // The shift rows exist only in this mode; without it, size + r would run past the
                // weights and terms.
                if (c.shift) {
                    const float xh = x[i] * w(size + r, 0);
                    const float h = xh + t[size + r];
                    expected = sv + h;
                }
                EXPECT_EQ(copy[i * size + r], expected) << i << "," << r;
                EXPECT_EQ(inPlace[i * size + r], expected) << i << "," << r;
            }
    }
}

// A layer built from parts, with every condition term set for one knob.
struct LayerRig {
    std::unique_ptr<vesh::ParametricLayer> layer;
    nam::Matrix input, condition;
    std::vector<float> x;
    // Below the 32 frames prepared, so the layer also has to respect a block shorter than its
    // buffers.
    int n = 24;

    // Brings the layer into a state ready to run: build, load weights, prepare, then set knobs.
    // Weights, audio and layer input use neighbouring seeds so that they differ from one another
    // but repeat from run to run.
    explicit LayerRig(const vesh::ParametricLayerParams& p, std::uint32_t seed = 4) {
        layer = vesh::makeParametricLayer(p);
        load(*layer, seededValues(layer->numWeights(), seed, 0.8f, 0.2f));
        layer->prepare(32);
        // The same value goes into the folded terms and into row 1 of the condition matrix. The
        // layer may take the knob from either, and the two paths agree only if both hold the same
        // value.
        const float knob[] = {0.6f};
        layer->inputMixin->setKnobs(knob);
        // Sites that are not active have no FilmConv, so their pointers are empty.
        for (auto& f : layer->film)
            if (f) f->conv().setKnobs(knob);
        x = seededValues(n, seed + 1);
        input = nam::Matrix::Zero(p.channels, 32);
        const std::vector<float> in = seededValues(p.channels * n, seed + 2, 2.0f);
        // Fills the first n columns; the matrix is stored column by column with one row per
        // channel.
        std::memcpy(input.data(), in.data(), in.size() * sizeof(float));
        condition = nam::Matrix::Zero(p.conditionSize, 32);
        for (int i = 0; i < n; ++i) {
            condition(0, i) = x[i];
            condition(1, i) = knob[0];
        }
    }
    void run() { layer->process(input, vesh::BlockCondition{x.data(), &condition}, n); }
};

// A small layer for LayerRig. conditionSize has to be at least 2, as the rig writes an audio row
// and a knob row. The identity activation leaves z readable as the plain sum; tests that need a
// real activation replace it.
vesh::ParametricLayerParams baseParams() {
    vesh::ParametricLayerParams p;
    p.conditionSize = 2;
    p.channels = 3;
    p.bottleneck = 3;
    p.kernelSize = 2;
    p.dilation = 3;
    p.activation = ActivationConfig::simple(ActivationType::Identity);
    return p;
}

// With an identity activation z keeps the sum of the convolution and the
// input mixin, which each mixin path forms in its own fixed order.
TEST(ParametricLayer, FormsMixinSumInFixedOrder) {
    struct Case {
        const char* what;
        bool pre, post;
    };
    // The pre FiLM changes the condition rows before the mixin, so the knob column cannot be
    // folded into a term and the full product is needed. The other two cases use the folded term.
    const Case cases[] = {{"folded", false, false}, {"post FiLM", false, true}, {"pre FiLM", true, false},
                          {"pre and post FiLM", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vesh::ParametricLayerParams p = baseParams();
        p.film[vesh::kInputMixinPreFilm].active = c.pre;
        p.film[vesh::kInputMixinPostFilm].active = c.post;
        // Without a shift this site only scales, so its convolution has no shift rows and filmAt
        // skips that part.
        p.film[vesh::kInputMixinPostFilm].shift = false;
        LayerRig rig(p);
        rig.run();
        const vesh::ParametricLayer& l = *rig.layer;
        const nam::Matrix& w = l.inputMixin->weight();
        const nam::Matrix& conv = l.conv.output();
        // Repeats the FilmConv arithmetic for one value, with each intermediate result in a float.
        auto filmAt = [&](const vesh::FilmConv& f, int r, int i, float v) {
            const nam::Matrix& fw = f.conv().weight();
            const std::vector<float>& t = f.conv().term();
            const float xs = rig.x[i] * fw(r, 0);
            const float s = xs + t[r];
            float y = s * v;
            if (f.shift()) {
                const float xh = rig.x[i] * fw(f.size() + r, 0);
                const float h = xh + t[f.size() + r];
                y = y + h;
            }
            return y;
        };
        for (int i = 0; i < rig.n; ++i) {
            float mod[2];
            for (int k = 0; k < 2; ++k)
                mod[k] = c.pre ? filmAt(*l.film[vesh::kInputMixinPreFilm], k, i, rig.condition(k, i))
                               : rig.condition(k, i);
            for (int r = 0; r < 3; ++r) {
                float expected;
                if (c.pre) {
                    // Full product: starts at 0 and adds the audio column, then the knob column,
                    // each product rounded first.
                    float m = 0.0f;
                    for (int k = 0; k < 2; ++k) {
                        const float prod = mod[k] * w(r, k);
                        m = prod + m;
                    }
                    if (c.post) m = filmAt(*l.film[vesh::kInputMixinPostFilm], r, i, m);
                    expected = conv(r, i) + m;
                } else {
                    // Folded path: one audio product plus the term that already contains the knob.
                    const float xs = rig.x[i] * w(r, 0);
                    float m = xs + l.inputMixin->term()[r];
                    if (c.post) m = filmAt(*l.film[vesh::kInputMixinPostFilm], r, i, m);
                    // Swapping the operands does not change a float sum. What counts is that the
                    // mixin value m is complete and rounded before the convolution output joins
                    // it.
                    expected = c.post ? conv(r, i) + m : m + conv(r, i);
                }
                EXPECT_EQ(l.z(r, i), expected) << i << "," << r;
            }
        }
    }
}

// With the layer 1x1 off there is no residual to add, so the output must equal the input exactly,
// even with the kConvPreFilm site active.
TEST(ParametricLayer, WithoutLayer1x1PassesInputOnUnchanged) {
    vesh::ParametricLayerParams p = baseParams();
    p.layer1x1.active = false;
    p.activation = ActivationConfig::simple(ActivationType::Tanh);
    p.film[vesh::kConvPreFilm].active = true;
    LayerRig rig(p);
    rig.run();
    for (int i = 0; i < rig.n; ++i)
        for (int r = 0; r < 3; ++r) EXPECT_EQ(rig.layer->output(r, i), rig.input(r, i));
}

// Head and layer 1x1 must both read the first bottleneck rows of z, which are all of z without
// gating and its top half with gating.
TEST(ParametricLayer, HeadOutputComesFromTheRightRows) {
    struct Case {
        const char* what;
        nam::wavenet::GatingMode gating;
        bool head1x1;
    };
    const Case cases[] = {
        {"plain: z itself, after activation_post_film", nam::wavenet::GatingMode::None, false},
        {"gated: top half copied", nam::wavenet::GatingMode::Gated, false},
        {"gated with head 1x1 of the top half", nam::wavenet::GatingMode::Gated, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vesh::ParametricLayerParams p = baseParams();
        p.bottleneck = 2;
        p.activation = ActivationConfig::simple(ActivationType::Tanh);
        p.secondaryActivation = ActivationConfig::simple(ActivationType::Sigmoid);
        p.gatingMode = c.gating;
        p.head1x1 = {c.head1x1, 2, 1};
        p.film[vesh::kActivationPostFilm].active = true;
        LayerRig rig(p);
        rig.run();
        const vesh::ParametricLayer& l = *rig.layer;
        // Compares addresses: head() hands out z itself only when neither gating nor a head 1x1 is
        // used; otherwise it must be a separate matrix.
        EXPECT_EQ(&l.head() == &l.z, c.gating == nam::wavenet::GatingMode::None && !c.head1x1);
        ASSERT_EQ(l.head().rows(), 2);
        for (int i = 0; i < rig.n; ++i) {
            Eigen::Vector2f top = l.z.col(i).head(2);
            Eigen::Vector2f expected = top;
            if (c.head1x1) expected = l.head1x1->weight() * top + l.head1x1->bias();
            // The layer may add up the products in another order than this expression, so a small
            // tolerance is allowed.
            for (int r = 0; r < 2; ++r) EXPECT_NEAR(l.head()(r, i), expected(r), 1e-6f) << i << "," << r;
            // The layer 1x1 sees the same top rows.
            Eigen::Vector3f residual = l.layer1x1->weight() * top + l.layer1x1->bias();
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(l.output(r, i), rig.input(r, i) + residual(r), 1e-5f) << i << "," << r;
        }
    }
}

// layer1x1_post_film modulates the layer 1x1 output whatever the gating.
TEST(ParametricLayer, Layer1x1FilmModulatesEveryGatingMode) {
    for (auto gating : {nam::wavenet::GatingMode::None, nam::wavenet::GatingMode::Gated,
                        nam::wavenet::GatingMode::Blended}) {
        SCOPED_TRACE(static_cast<int>(gating));
        vesh::ParametricLayerParams p = baseParams();
        p.activation = ActivationConfig::simple(ActivationType::Tanh);
        p.secondaryActivation = ActivationConfig::simple(ActivationType::Sigmoid);
        p.gatingMode = gating;
        // Runs before the FiLM is switched on in p and serves as the reference. The comparison
        // needs equal weights in the rest of both layers, so those of the added site must be read
        // after the shared ones.
        LayerRig plain(p);
        plain.run();
        p.film[vesh::kLayer1x1PostFilm] = {true, false, 1};
        LayerRig filmed(p);
        // Audio and knob columns 0, scale biases 2: the residual doubles.
        vesh::CondConv1x1& site = filmed.layer->film[vesh::kLayer1x1PostFilm]->conv();
        // Three scale rows with two columns and a bias each make 9 weights, the biases last.
        std::vector<float> w(static_cast<size_t>(site.numWeights()), 0.0f);
        std::fill(w.end() - 3, w.end(), 2.0f);
        load(site, w);
        // Needed again after load: the term still holds the bias and knob weights that the rig had
        // set, and only setKnobs folds in the new ones.
        site.setKnobs(std::vector<float>{0.6f}.data());
        filmed.run();
        for (int i = 0; i < plain.n; ++i)
            for (int r = 0; r < 3; ++r) {
                // Subtracting the input leaves the residual, the only part that the FiLM may
                // double.
                const float a = plain.layer->output(r, i) - plain.input(r, i);
                const float b = filmed.layer->output(r, i) - filmed.input(r, i);
                EXPECT_NEAR(b, 2.0f * a, 1e-5f * (1.0f + std::fabs(a))) << i << "," << r;
            }
    }
}

}  // namespace
