/*
 * Pins down what building a ParametricWaveNet accepts, refuses and stores. The refusal tests
 * mostly take a small valid config, break it, and compare the exception text; many also pass a
 * weight list that is too short, so a match proves that the check runs before the weights are
 * counted. The acceptance tests size their weights independently of the class and then look at
 * knob count, receptive field, weight order and the lists of registered convolutions. Others go
 * through parseModelInfo and buildParametricWaveNet, or compare with a plain NAM model made from
 * the same document.
 */
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/model/cond_conv1x1.h"
#include "engine/model/model_file.h"
#include "engine/model/parametric_wavenet.h"
#include "sdk/nam/model_factory.h"
#include "sdk/nam/wavenet.h"
#include "sdk/nam/wavenet_config.h"
#include "tools/amp_model_maker/amp_model_maker.h"

namespace {

using nlohmann::json;
using vesh::ampmodel::Topology;

// The base that the cases mutate: two layer arrays, the first with 4 channels and the second with
// 2, both with condition size 1 + knobCount.
json smallConfig(int knobCount = 0, bool film = false) {
    return vesh::ampmodel::makeConfig(Topology::Small, knobCount, film, 1.0f);
}

// The sdk/nam WaveNet's count for a config: an independent sizing of fixtures.
long namWeightCount(const json& config) {
    return nam::wavenet::WaveNet::expectedWeightCount(nam::wavenet::parseConfig(config, 48000.0));
}

// Fills the list with a repeating run of 37 values from -0.18 to 0.18 in steps of 0.01, so i = 0
// and i = 37 both give -0.18. The last weight is overwritten because the stream ends with the head
// scale. The config must be one that the NAM core parser accepts, or there is no count to size the
// list by.
std::vector<float> weightsFor(const json& config, float headScale = 0.5f) {
    std::vector<float> w(static_cast<size_t>(namWeightCount(config)));
    for (size_t i = 0; i < w.size(); ++i) w[i] = 0.01f * static_cast<float>(static_cast<int>(i % 37) - 18);
    w.back() = headScale;
    return w;
}

// Returns the exception text, or an empty string when construction succeeds. A caller that expects
// a refusal must therefore make sure that its expected text is not empty.
std::string constructionError(const json& config, const std::vector<float>& weights) {
    try {
        vesh::ParametricWaveNet net(config, weights, 48000.0);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Both helpers return references into c, so an assignment through them edits the config in place.
json& array0(json& c) { return c["layers"][0]; }
json& array1(json& c) { return c["layers"][1]; }

TEST(ParametricWaveNetConstruction, RefusesEachFaultWithItsText) {
    struct Case {
        const char* what;
        std::function<void(json&)> mutate;
        std::string message;  // empty: the NAM core parser refuses it first, with its own text
    };
    const Case cases[] = {
        {"condition dsp", [](json& c) { c["condition_dsp"] = json::object(); },
         "ParametricWaveNet: condition_dsp is not supported (knob-conditioned models feed the condition directly)"},
        {"condition dsp before layers",
         [](json& c) {
             // Two faults at once: the value is not even an object, and the layers are gone.
             // Getting the condition_dsp text fixes the order, with that check ahead of the one
             // for layers.
             c["condition_dsp"] = 1;
             c.erase("layers");
         },
         "ParametricWaveNet: condition_dsp is not supported (knob-conditioned models feed the condition directly)"},
        {"no layers", [](json& c) { c.erase("layers"); }, "ParametricWaveNet: config has no layer arrays"},
        {"empty layers", [](json& c) { c["layers"] = json::array(); }, "ParametricWaveNet: config has no layer arrays"},
        {"config not an object", [](json& c) { c = json::array(); }, "ParametricWaveNet: config has no layer arrays"},
        {"slimmable", [](json& c) { array1(c)["slimmable"] = json::object(); },
         "ParametricWaveNet: slimmable WaveNets are not supported"},
        {"in_channels 0", [](json& c) { c["in_channels"] = 0; }, ""},
        {"17 knobs",
         [](json& c) {
             // One audio row plus 17 knobs makes 18. The condition size of each array is raised
             // along with it, so that the knob limit is the only rule broken.
             array0(c)["input_size"] = 18;
             for (auto& a : c["layers"]) a["condition_size"] = 18;
         },
         "ParametricWaveNet: model has 17 knobs; at most 16 supported"},
        {"in_channels differs from input_size", [](json& c) { c["in_channels"] = 3; },
         "ParametricWaveNet: first layer array input_size (1) must equal in_channels (3) = 1 + P"},
        {"condition size of a later array", [](json& c) { array1(c)["condition_size"] = 2; },
         "ParametricWaveNet: layer array 1 condition_size (2) must equal in_channels (1)"},
        {"channels against previous head size", [](json& c) { array1(c)["channels"] = 3; },
         "ParametricWaveNet: layer array 1 channels must equal head_size of the previous array"},
        {"input size against previous channels", [](json& c) { array1(c)["input_size"] = 3; },
         "ParametricWaveNet: layer array 1 input_size must equal channels of the previous array"},
        {"head accumulator against previous head size",
         [](json& c) { array1(c)["head1x1"] = {{"active", true}, {"out_channels", 3}, {"groups", 1}}; },
         "ParametricWaveNet: layer array 1 head accumulator size must equal previous head_size"},
        {"two output rows", [](json& c) { array1(c)["head"]["out_channels"] = 2; },
         "ParametricWaveNet: model must have exactly 1 output channel (has 2)"},
        {"mixin groups", [](json& c) {
             // Three condition rows cannot be split into 2 groups, although the 4 output channels
             // can.
             array0(c)["input_size"] = 3;
             for (auto& a : c["layers"]) a["condition_size"] = 3;
             array0(c)["groups_input_mixin"] = 2;
         },
         "ParametricWaveNet: grouped condition conv: channels (3 -> 4) not divisible by groups 2"},
        {"dilated conv groups", [](json& c) { array0(c)["groups_input"] = 3; },
         "in_channels (4) must be divisible by numGroups (3)"},
        {"layer1x1 groups", [](json& c) { array0(c)["layer1x1"]["groups"] = 3; },
         "in_channels (4) must be divisible by numGroups (3)"},
        {"FiLM groups", [](json& c) {
             // With shift on, the FiLM conv yields a scale and a shift for each of the 4 channels,
             // hence the 8 in the message. It is the 3 condition rows that 2 does not divide.
             array0(c)["input_size"] = 3;
             for (auto& a : c["layers"]) a["condition_size"] = 3;
             array0(c)["conv_pre_film"] = {{"active", true}, {"shift", true}, {"groups", 2}};
         },
         "ParametricWaveNet: grouped condition conv: channels (3 -> 8) not divisible by groups 2"},
        {"bottleneck without layer1x1",
         [](json& c) {
             // Leaves a bottleneck of 2 against 4 layer channels, with no 1x1 to widen it again.
             array0(c)["layer1x1"] = {{"active", false}};
             array0(c)["bottleneck"] = 2;
             array1(c)["input_size"] = 4;
         },
         ""},
        {"layer1x1 FiLM without layer1x1",
         [](json& c) {
             array0(c)["layer1x1"] = {{"active", false}};
             array0(c)["layer1x1_post_film"] = json::object();
         },
         ""},
        {"head1x1 FiLM without head1x1", [](json& c) { array0(c)["head1x1_post_film"] = json::object(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json config = smallConfig();
        c.mutate(config);
        std::string expected = c.message;
        if (expected.empty()) {
            // The expected text is taken from the parser itself, so these cases require the
            // constructor to pass that text on unchanged.
            try {
                nam::wavenet::parseConfig(config, 48000.0);
            } catch (const std::exception& e) {
                expected = e.what();
            }
            // Needed because constructionError also returns an empty string on success: without
            // this, a config that both sides accept would compare equal and pass.
            ASSERT_FALSE(expected.empty()) << "the parser accepts it";
        }
        // A weight list of the wrong length: every case must fail before the
        // weights are counted.
        EXPECT_EQ(constructionError(config, std::vector<float>(3, 0.0f)), expected);
    }
}

// The layer builder's own checks, for layer settings that reach it directly.
TEST(ParametricWaveNetConstruction, LayerBuilderRefusesInconsistentLayer) {
    // Calls makeParametricLayer without going through JSON. The first three faults are refused by
    // the parser when they come from a config, as the empty messages in the test above show, so
    // this is the way to see the builder's own text.
    struct Case {
        const char* what;
        std::function<void(vesh::ParametricLayerParams&)> mutate;
        std::string message;
    };
    const Case cases[] = {
        {"bottleneck without layer1x1",
         [](vesh::ParametricLayerParams& p) {
             p.layer1x1.active = false;
             p.bottleneck = 3;
         },
         "ParametricWaveNet: when layer1x1.active is false, bottleneck (3) must equal channels (4)"},
        {"layer1x1 FiLM without layer1x1",
         [](vesh::ParametricLayerParams& p) {
             p.layer1x1.active = false;
             p.film[vesh::kLayer1x1PostFilm].active = true;
         },
         "ParametricWaveNet: layer1x1_post_film cannot be active when layer1x1 is not active"},
        {"head1x1 FiLM without head1x1",
         [](vesh::ParametricLayerParams& p) { p.film[vesh::kHead1x1PostFilm].active = true; },
         "ParametricWaveNet: head1x1_post_film requires head1x1"},
        {"mixin groups before conv groups",
         [](vesh::ParametricLayerParams& p) {
             // Both group counts are wrong, since 3 divides neither the 2 condition rows nor the 4
             // channels. The mixin text shows that the mixin is checked ahead of the dilated conv.
             p.groupsInputMixin = 3;
             p.groupsInput = 3;
         },
         "ParametricWaveNet: grouped condition conv: channels (2 -> 4) not divisible by groups 3"},
        {"empty mixin", [](vesh::ParametricLayerParams& p) { p.bottleneck = 0; },
         "ParametricWaveNet: bad conv size"},
        {"FiLM groups 0",
         [](vesh::ParametricLayerParams& p) {
             p.film[vesh::kActivationPostFilm].active = true;
             p.film[vesh::kActivationPostFilm].groups = 0;
         },
         "ParametricWaveNet: condition conv groups must be at least 1 (got 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vesh::ParametricLayerParams p;
        // A valid base whose bottleneck equals its 4 channels, so that each case breaks only what
        // its mutation touches.
        p.conditionSize = 2;
        p.channels = 4;
        p.bottleneck = 4;
        p.kernelSize = 3;
        p.dilation = 2;
        p.activation = nam::activations::ActivationConfig::simple(nam::activations::ActivationType::Tanh);
        try {
            // Builds the unchanged parameters first. If the base itself were refused, the catch
            // below would see a text other than the case's own, and the test would fail instead of
            // passing for the wrong reason.
            vesh::makeParametricLayer(p);
            c.mutate(p);
            vesh::makeParametricLayer(p);
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// The JSON cases leave the wording open and ask for two things: a refusal, and one that is not
// about the weight count. The direct cases then fix the exact text of the check inside
// CondConv1x1.
TEST(ParametricWaveNetConstruction, RefusesGroupsBelowOne) {
    struct Case {
        const char* what;
        std::function<void(json&)> mutate;
    };
    const Case cases[] = {
        {"input mixin", [](json& c) { array0(c)["groups_input_mixin"] = 0; }},
        {"FiLM site", [](json& c) { array0(c)["conv_post_film"] = {{"active", true}, {"groups", 0}}; }},
        {"negative FiLM groups", [](json& c) { array1(c)["activation_pre_film"] = {{"groups", -1}}; }},
        {"dilated conv", [](json& c) { array0(c)["groups_input"] = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json config = smallConfig();
        c.mutate(config);
        const std::string error = constructionError(config, std::vector<float>(3, 0.0f));
        EXPECT_FALSE(error.empty());
        // Three weights are too few for this config and would cause a refusal by themselves. A
        // text about the weight count would mean that the bad group number had got through.
        EXPECT_EQ(error.find("weight count"), std::string::npos) << error;
    }
    struct Direct {
        int groups;
        std::string message;
    };
    const Direct direct[] = {
        {0, "ParametricWaveNet: condition conv groups must be at least 1 (got 0)"},
        {-2, "ParametricWaveNet: condition conv groups must be at least 1 (got -2)"},
    };
    for (const Direct& d : direct) {
        try {
            vesh::CondConv1x1 conv(2, 4, true, d.groups);
            ADD_FAILURE() << "groups " << d.groups << " accepted";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), d.message);
        }
    }
}

TEST(ParametricWaveNetConstruction, PassesOnParserTextForUnknownActivation) {
    json config = smallConfig();
    array1(config)["activation"] = "Wobble";
    // The weights are sized from the unbroken config, because the broken one cannot be parsed to
    // get a count.
    const std::string error = constructionError(config, weightsFor(smallConfig()));
    // Only the offending name and the word activation are required, since the rest of the sentence
    // belongs to the parser.
    EXPECT_NE(error.find("Wobble"), std::string::npos) << error;
    EXPECT_NE(error.find("activation"), std::string::npos) << error;
}

// The expected count includes the head scale as the final weight. A list that is one short, one
// too long or empty (delta -w) is refused with both numbers in the text, while the exact list
// builds and hands its last value to headScale.
TEST(ParametricWaveNetConstruction, CountsHeadScaleInWeightCount) {
    const json config = smallConfig(2);
    const std::vector<float> exact = weightsFor(config, 0.375f);
    const long w = static_cast<long>(exact.size());
    struct Case {
        long delta;
    };
    for (const Case& c : {Case{-1}, Case{+1}, Case{-w}}) {
        SCOPED_TRACE(c.delta);
        std::vector<float> weights(exact);
        // resize cuts from the end or appends 0.25, so with delta -1 the weight that goes missing
        // is the head scale itself.
        weights.resize(static_cast<size_t>(w + c.delta), 0.25f);
        EXPECT_EQ(constructionError(config, weights),
                  "ParametricWaveNet: weight count mismatch: model expects " + std::to_string(w) +
                      " weights, file has " + std::to_string(w + c.delta));
    }
    vesh::ParametricWaveNet net(config, exact, 48000.0);
    EXPECT_EQ(net.headScale(), 0.375f);
}

// The accepting side of rules that the refusal cases approach from the other side: 16 knobs rather
// than 17, an in_channels that agrees with input_size, a bottleneck that equals the channels when
// there is no 1x1, and a group count that divides.
TEST(ParametricWaveNetConstruction, AcceptsBoundaryConfigs) {
    struct Case {
        const char* what;
        std::function<void(json&)> mutate;
        int knobs;
    };
    const Case cases[] = {
        {"16 knobs",
         [](json& c) {
             // 17 rows are the audio plus 16 knobs, the largest number accepted.
             array0(c)["input_size"] = 17;
             for (auto& a : c["layers"]) a["condition_size"] = 17;
         },
         16},
        {"explicit in_channels", [](json& c) { c["in_channels"] = 1; }, 0},
        {"no layer1x1 with bottleneck = channels",
         [](json& c) {
             // Allowed because the bottleneck equals the array's 2 channels, so no 1x1 is needed
             // to get back to the layer's width.
             array1(c)["layer1x1"] = {{"active", false}};
             array1(c)["bottleneck"] = 2;
         },
         0},
        {"depthwise mixin",
         [](json& c) {
             // One audio row and 3 knobs give 4 condition rows. With 4 groups each row feeds
             // exactly one of the 4 mixin outputs.
             array0(c)["input_size"] = 4;
             for (auto& a : c["layers"]) a["condition_size"] = 4;
             array0(c)["groups_input_mixin"] = 4;
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json config = smallConfig();
        c.mutate(config);
        std::unique_ptr<vesh::ParametricWaveNet> net;
        ASSERT_NO_THROW(net = std::make_unique<vesh::ParametricWaveNet>(config, weightsFor(config), 48000.0));
        // This is the state straight after construction, with no prepare, setKnobs or prewarm: a
        // block length of 512, not prewarmed, and each knob at 0.
        EXPECT_EQ(net->knobCount(), c.knobs);
        EXPECT_EQ(net->maxBlock(), 512);
        EXPECT_FALSE(net->isPrewarmed());
        for (int k = 0; k < c.knobs; ++k) EXPECT_EQ(net->knobValues()[k], 0.0f);
    }
}

// The stream holds the weights group by group, within a group output by output, and then the
// biases. For 4 -> 2 in 2 groups, group 0 joins inputs 0 and 1 to output 0 and takes 1, 2; group 1
// joins inputs 2 and 3 to output 1 and takes 3, 4; the biases take 5, 6. Matrix entries that cross
// groups stay 0 and have no place in the stream, so the count is 4 * 2 / 2 + 2 = 6.
TEST(ParametricWaveNetConstruction, ReadsConditionConvWeightsByGroupBlocks) {
    struct Case {
        int in, out, groups;
        bool bias;
        long count;
        // Expected out x in matrix, row-major, from weights 1, 2, 3, ...
        std::vector<float> matrix;
        std::vector<float> bias_;
    };
    const Case cases[] = {
        {2, 3, 1, true, 9, {1, 2, 3, 4, 5, 6}, {7, 8, 9}},
        {3, 3, 3, false, 3, {1, 0, 0, 0, 2, 0, 0, 0, 3}, {}},
        {4, 2, 2, true, 6, {1, 2, 0, 0, 0, 0, 3, 4}, {5, 6}},
        {2, 4, 2, false, 4, {1, 0, 2, 0, 0, 3, 0, 4}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << "->" << c.out << " groups " << c.groups);
        vesh::CondConv1x1 conv(c.in, c.out, c.bias, c.groups);
        // One extra element, -1, lies past the conv's own weights, so the stream does not end
        // where the conv should stop reading.
        std::vector<float> w(static_cast<size_t>(conv.numWeights()) + 1, -1.0f);
        for (size_t i = 0; i + 1 < w.size(); ++i) w[i] = static_cast<float>(i + 1);
        std::vector<float>::const_iterator it = w.cbegin();
        // setWeights gets no end iterator and moves this one forward in place. The distance
        // checked below is what shows that it took exactly its own share, which the next reader of
        // a shared stream depends on.
        conv.setWeights(it);
        EXPECT_EQ(conv.numWeights(), c.count);
        EXPECT_EQ(it - w.cbegin(), c.count);
        for (int r = 0; r < c.out; ++r)
            for (int col = 0; col < c.in; ++col)
                EXPECT_EQ(conv.weight()(r, col), c.matrix[static_cast<size_t>(r * c.in + col)]) << r << "," << col;
        // bias_ is empty for the cases without a bias, and the loop then checks nothing.
        for (size_t r = 0; r < c.bias_.size(); ++r) EXPECT_EQ(conv.bias()(static_cast<long>(r)), c.bias_[r]);
    }
}

TEST(ParametricWaveNetConstruction, ComputesKnobTermsAtZeroKnobs) {
    // With all knobs at 0 every term is the bias alone (0 without a bias).
    const json config = smallConfig(2, true);
    // setKnobs is not called, so the terms read below are those that construction computed for the
    // initial zero knobs.
    vesh::ParametricWaveNet net(config, weightsFor(config), 48000.0);
    // An empty list would let the loop below pass without looking at a single term.
    ASSERT_FALSE(net.conditionConvs().empty());
    for (const vesh::CondConv1x1* c : net.conditionConvs())
        for (int r = 0; r < c->outChannels(); ++r)
            EXPECT_EQ(c->term()[static_cast<size_t>(r)], c->hasBias() ? c->bias()(r) : 0.0f);
}

// Walks the net's layer arrays by hand and expects both registration lists to hold the same
// objects in the same order. Comparing pointers makes a copy or a swapped pair fail even where the
// weights happen to be equal.
TEST(ParametricWaveNetConstruction, RegistersConvolutionsInOrder) {
    json config = smallConfig(1);
    // Every FiLM site that can be active without a head 1x1.
    for (const char* site : {"conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film",
                             "activation_pre_film", "activation_post_film", "layer1x1_post_film"})
        array1(config)[site] = {{"active", true}, {"shift", false}};
    // An empty object is enough to switch a site on, as the count below confirms.
    array0(config)["conv_post_film"] = json::object();
    vesh::ParametricWaveNet net(config, weightsFor(config), 48000.0);
    const auto& arrays = net.layerArrays();

    std::vector<const vesh::CondConv1x1*> conds;
    // Only the rechannel of the first array takes the knob rows as input, so it is the only one
    // expected among the condition convs. A later array is fed by the channels of the array before
    // it.
    conds.push_back(arrays[0]->conditionRechannel.get());
    for (const auto& a : arrays)
        for (const auto& l : a->layers) {
            conds.push_back(l->inputMixin.get());
            // film has one slot for each site, null where the site is off, so the active sites are
            // expected in slot order right after the layer's mixin.
            for (const auto& f : l->film)
                if (f) conds.push_back(&f->conv());
        }
    // The rechannel, then 3 layers with a mixin and one FiLM conv each, then 2 layers with a mixin
    // and seven FiLM convs each: 1 + 6 + 16 = 23.
    ASSERT_EQ(net.conditionConvs().size(), 1u + 3u * 2u + 2u * 8u);
    for (size_t i = 0; i < conds.size(); ++i) EXPECT_EQ(net.conditionConvs()[i], conds[i]) << i;
    EXPECT_EQ(arrays[1]->layers[0]->film[vesh::kHead1x1PostFilm], nullptr);
    EXPECT_EQ(arrays[0]->layers[0]->film[vesh::kConvPreFilm], nullptr);

    // The convs that keep sample history are listed array by array, with the layer convs first and
    // the head rechannel last.
    std::vector<const nam::Conv1D*> convs;
    for (const auto& a : arrays) {
        for (const auto& l : a->layers) convs.push_back(&l->conv);
        convs.push_back(&a->headRechannel);
    }
    ASSERT_EQ(net.convs().size(), convs.size());
    for (size_t i = 0; i < convs.size(); ++i) EXPECT_EQ(net.convs()[i], convs[i]) << i;
}

TEST(ParametricWaveNetConstruction, ConsumesWholeStreamInGraphOrder) {
    // One array, one layer, every part present once; weight i holds value i,
    // so each part's first entry shows where the stream put it.
    const json config = {
        {"layers",
         {{{"input_size", 2},
           {"condition_size", 2},
           {"channels", 2},
           {"bottleneck", 2},
           {"kernel_size", 2},
           {"dilations", {3}},
           {"activation", "Tanh"},
           {"head", {{"out_channels", 1}, {"kernel_size", 2}, {"bias", true}}},
           {"layer1x1", {{"active", true}, {"groups", 1}}},
           {"head1x1", {{"active", true}, {"out_channels", 2}, {"groups", 1}}},
           {"conv_post_film", {{"active", true}, {"shift", true}}},
           {"head1x1_post_film", {{"active", true}, {"shift", false}}}}}},
        {"head", nullptr},
        {"head_scale", 1.0}};
    const long count = namWeightCount(config);
    // rechannel 4, conv 2*2*2 + 2, mixin 4, layer1x1 4 + 2, head1x1 4 + 2,
    // conv_post FiLM 4*2 + 4, head1x1_post FiLM 2*2 + 2, head rechannel 4 + 1,
    // head scale 1.
    ASSERT_EQ(count, 4 + 10 + 4 + 6 + 6 + 12 + 6 + 5 + 1);
    std::vector<float> w(static_cast<size_t>(count));
    // A float holds these small whole numbers exactly, so a stored value can be read back as its
    // index in the stream.
    for (size_t i = 0; i < w.size(); ++i) w[i] = static_cast<float>(i);
    vesh::ParametricWaveNet net(config, w, 48000.0);
    const auto& a = *net.layerArrays()[0];
    const auto& l = *a.layers[0];
    // The 2 x 2 rechannel takes 0 to 3 row by row and has no bias.
    EXPECT_EQ(a.conditionRechannel->weight()(0, 0), 0.0f);
    EXPECT_EQ(a.conditionRechannel->weight()(0, 1), 1.0f);
    EXPECT_EQ(a.conditionRechannel->weight()(1, 0), 2.0f);
    // Conv: output 0, input 0, taps oldest first; then input 1; then biases.
    EXPECT_EQ(l.conv.weight(0)(0, 0), 4.0f);
    EXPECT_EQ(l.conv.weight(1)(0, 0), 5.0f);
    EXPECT_EQ(l.conv.weight(0)(0, 1), 6.0f);
    EXPECT_EQ(l.conv.weight(0)(1, 0), 8.0f);
    // Two outputs, two inputs and two taps use up 4 to 11, which leaves 12 and 13 for the biases.
    EXPECT_EQ(l.conv.bias()(0), 12.0f);
    // The mixin takes 14 to 17 and has no bias of its own, so the layer 1x1 begins at 18.
    EXPECT_EQ(l.inputMixin->weight()(0, 0), 14.0f);
    EXPECT_EQ(l.layer1x1->weight()(0, 0), 18.0f);
    EXPECT_EQ(l.layer1x1->bias()(0), 22.0f);
    EXPECT_EQ(l.head1x1->weight()(0, 0), 24.0f);
    EXPECT_EQ(l.head1x1->bias()(1), 29.0f);
    // The FiLM convs come after both 1x1 convs in the stream. With shift on, 2 channels need 4
    // outputs from 2 condition rows, so the weights fill 30 to 37 and the biases 38 to 41.
    EXPECT_EQ(l.film[vesh::kConvPostFilm]->conv().weight()(0, 0), 30.0f);
    EXPECT_EQ(l.film[vesh::kConvPostFilm]->conv().bias()(0), 38.0f);
    // Without shift there is one output for each channel, so 4 weights start at 42 and 2 biases at
    // 46.
    EXPECT_EQ(l.film[vesh::kHead1x1PostFilm]->conv().weight()(0, 0), 42.0f);
    EXPECT_EQ(l.film[vesh::kHead1x1PostFilm]->conv().bias()(0), 46.0f);
    // Two taps over the 2 channels of the head accumulator take 48 to 51, in the same order as the
    // layer conv, and one bias follows.
    EXPECT_EQ(a.headRechannel.weight(0)(0, 0), 48.0f);
    EXPECT_EQ(a.headRechannel.weight(1)(0, 0), 49.0f);
    EXPECT_EQ(a.headRechannel.bias()(0), 52.0f);
    // The last stream value is used here, not the head_scale of 1.0 in the config.
    EXPECT_EQ(net.headScale(), 53.0f);
}

// A conv looks back (kernel - 1) * dilation samples, and the spans add up along the chain. With
// kernel 3, Small's dilations 1, 2, 4 give 14 and its 1, 8 give 18; the two head rechannels give 0
// and 1; the current sample brings the total to 34.
TEST(ParametricWaveNetConstruction, ReceptiveFieldSumsLayerAndHeadSpans) {
    struct Case {
        Topology topology;
        int expected;
    };
    // Small: (2 * (1 + 2 + 4)) + 0 + (2 * (1 + 8)) + 1, plus 1.
    const Case cases[] = {{Topology::Small, 1 + 14 + 18 + 1}, {Topology::Fused3, 6347}, {Topology::Fused8, 6347}};
    for (const Case& c : cases) {
        SCOPED_TRACE(vesh::ampmodel::topologyName(c.topology));
        float scale = 1.0f;
        const auto w = vesh::ampmodel::makeWeights(c.topology, 2, false, 1, &scale);
        vesh::ParametricWaveNet net(vesh::ampmodel::makeConfig(c.topology, 2, false, scale), w, 48000.0);
        EXPECT_EQ(net.receptiveField(), c.expected);
    }
}

TEST(ParametricWaveNetConstruction, FusedTopologyWeightCountsFollowTheFusedTable) {
    struct Case {
        Topology topology;
        bool film;
        long base, perColumn;
    };
    // perColumn is what one condition row costs across the network. FiLM raises both numbers by
    // the same amount, 276 for Fused3 and 736 for Fused8, because each FiLM output has one bias,
    // counted in base, and one weight for each condition row.
    const Case cases[] = {
        {Topology::Fused3, false, 1799, 72},
        {Topology::Fused3, true, 2075, 348},
        {Topology::Fused8, false, 11954, 192},
        {Topology::Fused8, true, 12690, 928},
    };
    for (const Case& c : cases) {
        for (int knobs : {0, 4, 16}) {
            SCOPED_TRACE(testing::Message() << vesh::ampmodel::topologyName(c.topology) << " film " << c.film
                                            << " knobs " << knobs);
            float scale = 1.0f;
            const auto w = vesh::ampmodel::makeWeights(c.topology, knobs, c.film, 3, &scale);
            // The factor knobs + 1 counts the condition rows, with the audio as one of them.
            // Fused3 without FiLM at 4 knobs gives 1799 + 72 * 5 = 2159.
            ASSERT_EQ(static_cast<long>(w.size()), c.base + c.perColumn * (knobs + 1));
            vesh::ParametricWaveNet net(vesh::ampmodel::makeConfig(c.topology, knobs, c.film, scale), w, 48000.0);
            EXPECT_EQ(net.knobCount(), knobs);
            EXPECT_EQ(net.headScale(), w.back());
        }
    }
}

// A model file with no knobs and no FiLM means the same network to both.
TEST(ParametricWaveNetConstruction, MatchesPlainWaveNetWeightCountAndReceptiveField) {
    for (Topology t : {Topology::Small, Topology::Fused3, Topology::Fused8}) {
        SCOPED_TRACE(vesh::ampmodel::topologyName(t));
        vesh::ampmodel::ModelSpec recipe;
        recipe.channelId = "plain";
        recipe.topology = t;
        // One document feeds both loaders, parseModelInfo with buildParametricWaveNet on one side
        // and createDsp on the other, so a difference cannot come from the input.
        const json doc = vesh::ampmodel::makeModelDocument(recipe);
        vesh::ModelInfo info;
        std::string error;
        ASSERT_TRUE(vesh::parseModelInfo(doc, &info, &error)) << error;
        auto net = vesh::buildParametricWaveNet(info, &error);
        ASSERT_TRUE(net) << error;
        auto plain = nam::createDsp(doc);
        ASSERT_TRUE(plain);
        EXPECT_EQ(namWeightCount(doc["config"]), static_cast<long>(info.weights.size()));
        // The number of samples that the NAM core asks for to prewarm serves as its measure of the
        // receptive field.
        EXPECT_EQ(net->receptiveField(), plain->prewarmSamples());
        EXPECT_EQ(net->knobCount(), 0);
    }
}

TEST(ParametricWaveNetConstruction, MatchesPlainWaveNetOnPublicCaptures) {
    const std::string dir = std::string(VESH_TESTDATA_DIR) + "/nam/";
    std::ifstream indexFile(dir + "index.json");
    // The captures are optional test data, so a missing index skips the test instead of failing
    // it.
    if (!indexFile) GTEST_SKIP() << "no reference captures in " << dir;
    const json index = json::parse(indexFile);
    int checked = 0;
    for (const json& c : index["cases"]) {
        if (c.value("architecture", "") != "WaveNet") continue;
        std::ifstream f(dir + c["model"].get<std::string>());
        const json doc = json::parse(f);
        const json& config = doc["config"];
        // A null condition_dsp counts as absent. One with a value is something the constructor
        // refuses, so such a capture is left out, as are the slimmable ones below.
        if (config.contains("condition_dsp") && !config["condition_dsp"].is_null()) continue;
        if (c.contains("slimmable_sizes")) continue;
        SCOPED_TRACE(c["model"].get<std::string>());
        std::unique_ptr<vesh::ParametricWaveNet> net;
        ASSERT_NO_THROW(net = std::make_unique<vesh::ParametricWaveNet>(
                            config, doc["weights"].get<std::vector<float>>(), 48000.0));
        EXPECT_EQ(net->receptiveField(), nam::createDsp(doc)->prewarmSamples());
        // The index also records the expected number, which catches the case where both
        // implementations agree on a wrong one.
        EXPECT_EQ(net->receptiveField(), c["prewarm_samples"].get<int>());
        ++checked;
    }
    // Without this, an index whose cases were all filtered out would pass with nothing compared.
    EXPECT_GT(checked, 0);
}

// Builds once from the unchanged ModelInfo to show that the recipe is good, then breaks copies of
// it. In the case with an extra metadata knob, config and weights still agree on 2 knobs, so the
// constructor has nothing to refuse; the fault is that the metadata now lists 3, and its text
// carries no model name in front.
TEST(BuildParametricWaveNet, ReportsConstructionAndKnobMismatch) {
    vesh::ampmodel::ModelSpec recipe;
    recipe.channelId = "lead";
    recipe.topology = Topology::Small;
    recipe.knobs = {"Gain", "Tone"};
    vesh::ModelInfo info;
    std::string error;
    ASSERT_TRUE(vesh::parseModelInfo(vesh::ampmodel::makeModelDocument(recipe), &info, &error)) << error;
    auto net = vesh::buildParametricWaveNet(info, &error);
    ASSERT_TRUE(net) << error;
    EXPECT_EQ(net->knobCount(), 2);

    struct Case {
        const char* what;
        std::function<void(vesh::ModelInfo&)> mutate;
        std::string message;
    };
    const Case cases[] = {
        {"short weights",
         [](vesh::ModelInfo& i) {
             // Only the file name, without its directory, is put in front of the constructor's
             // text. With no path set the prefix is the word model, as the next case shows.
             i.path = "/amps/lead.hq.nam";
             i.weights.pop_back();
         },
         "lead.hq.nam: ParametricWaveNet: weight count mismatch: model expects " +
             std::to_string(info.weights.size()) + " weights, file has " + std::to_string(info.weights.size() - 1)},
        {"held in memory", [](vesh::ModelInfo& i) { i.config["condition_dsp"] = 1; },
         "model: ParametricWaveNet: condition_dsp is not supported (knob-conditioned models feed the condition "
         "directly)"},
        {"extra metadata knob", [](vesh::ModelInfo& i) { i.knobs.push_back(vesh::KnobInfo{}); },
         "knob count mismatch between config and metadata"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Working on a copy keeps one case's damage out of the next.
        vesh::ModelInfo copy = info;
        c.mutate(copy);
        std::string message;
        EXPECT_FALSE(vesh::buildParametricWaveNet(copy, &message));
        EXPECT_EQ(message, c.message);
        // The error pointer may be null; the refusal then shows only in the empty result.
        EXPECT_FALSE(vesh::buildParametricWaveNet(copy, nullptr));
    }
}

}  // namespace
