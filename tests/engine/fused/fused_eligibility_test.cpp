/*
 * Runs checkFusable, isFusable and readFilmSite over tables of JSON configurations and compares
 * the results with expected values. The configurations start from one that ampmodel::makeConfig
 * builds, and a table row's edit then changes it in place, either at the root or inside its single
 * layer array. checkFusable returns the channel count on success and 0 on failure, so the tests
 * also watch its output arguments: they start with values that the expected result would not
 * produce, which exposes both a missing write and an unwanted one.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/fused/fused_eligibility.h"
#include "tools/amp_model_maker/amp_model_maker.h"

namespace vesh {
namespace {

using nlohmann::json;
using vesh::ampmodel::Topology;

// The defaults give 3 channels, 2 knobs and no FiLM. The layer array's input and condition sizes
// are then 3, one more than the knob count, and the edits in the tables below rely on that.
json fusableConfig(Topology t = Topology::Fused3, int knobs = 2, bool film = false) {
    return ampmodel::makeConfig(t, knobs, film, 0.5f);
}

// Returns a reference into config, so an edit through it changes the configuration under test. The
// reference dies when config is replaced or its layers array is replaced or grows, so an edit that
// does this must not use the layer array afterwards.
json& layerArray(json& config) { return config["layers"][0]; }

TEST(FusedEligibility, AcceptsTheAmpTopologies) {
    struct Case {
        Topology topology;
        int knobs;
        bool film;
        int channels;
    };
    // The knob counts include both ends of the accepted range, 0 and 16; the table of failures
    // below shows 17 being refused.
    const Case cases[] = {
        {Topology::Fused3, 0, false, 3},  {Topology::Fused3, 2, true, 3},  {Topology::Fused8, 16, false, 8},
        {Topology::Fused8, 5, true, 8},
    };
    for (const Case& c : cases) {
        int knobs = -1;
        // Starts as the opposite of the expected flag, so a checkFusable that forgets to write it
        // fails the comparison.
        bool film = !c.film;
        std::string why = "untouched";
        EXPECT_EQ(checkFusable(fusableConfig(c.topology, c.knobs, c.film), &knobs, &film, &why), c.channels);
        EXPECT_EQ(knobs, c.knobs);
        EXPECT_EQ(film, c.film);
        // A successful check must leave the reason string alone, so a caller cannot take a
        // non-empty string as a sign of failure.
        EXPECT_EQ(why, "untouched");
    }
}

// Each case breaks one feature of a fusable configuration; the test must
// name the first failing feature, in the fixed order of the checks.
TEST(FusedEligibility, NamesTheFirstFailingFeature) {
    struct Case {
        const char* what;
        // Gets the root as well as the layer array because some features, such as in_channels and
        // condition_dsp, sit at the root while others sit in the layer array.
        std::function<void(json& config, json& la)> edit;
        // Compared as a whole string, so rewording a reason in checkFusable means changing it here
        // too.
        const char* why;
    };
    // Where two fields must agree, an edit moves both to reach the intended check. For example, 18
    // goes into both the input and the condition size, so the pair still matches and the failure
    // comes from 17 knobs being too many.
    const Case cases[] = {
        {"not an object", [](json& c, json&) { c = json::array(); }, "not one layer array"},
        {"two layer arrays", [](json& c, json& la) { c["layers"].push_back(la); }, "not one layer array"},
        {"layers not an array", [](json& c, json&) { c["layers"] = json::object(); }, "not one layer array"},
        {"post-stack head", [](json& c, json&) { c["head"] = json::object(); }, "post-stack head"},
        {"condition dsp", [](json& c, json&) { c["condition_dsp"] = json::object(); }, "condition_dsp"},
        {"17 knobs", [](json&, json& la) { la["input_size"] = la["condition_size"] = 18; }, "input / condition size"},
        {"input 3 vs condition 2", [](json&, json& la) { la["input_size"] = 3, la["condition_size"] = 2; },
         "input / condition size"},
        {"no input size", [](json&, json& la) { la.erase("input_size"), la.erase("condition_size"); },
         "input / condition size"},
        {"in_channels", [](json& c, json&) { c["in_channels"] = 2; }, "in_channels"},
        {"4 channels", [](json&, json& la) { la["channels"] = la["bottleneck"] = 4; }, "channels (3 or 8 = bottleneck)"},
        {"bottleneck differs", [](json&, json& la) { la["bottleneck"] = 8; }, "channels (3 or 8 = bottleneck)"},
        {"22 kernel sizes", [](json&, json& la) { la["kernel_sizes"].erase(0); }, "kernel_sizes / dilations"},
        {"no dilations", [](json&, json& la) { la.erase("dilations"); }, "kernel_sizes / dilations"},
        {"all kernel sizes 6", [](json&, json& la) { la["kernel_sizes"] = std::vector<int>(23, 6); }, "kernel sizes"},
        {"a wrong dilation", [](json&, json& la) { la["dilations"][22] = 240; }, "dilations"},
        // Layer 0 has the wrong dilation, layer 14 the wrong kernel size:
        // the layers are checked in turn, kernel before dilation.
        {"dilation before a later kernel",
         [](json&, json& la) { la["dilations"][0] = 2, la["kernel_sizes"][14] = 6; }, "dilations"},
        {"no activation", [](json&, json& la) { la.erase("activation"); }, "activation"},
        {"plain string", [](json&, json& la) { la["activation"] = "LeakyReLU"; }, "activation (LeakyReLU 0.01)"},
        {"no slope", [](json&, json& la) { la["activation"] = {{"type", "LeakyReLU"}}; },
         "activation (LeakyReLU 0.01)"},
        {"22 activations", [](json&, json& la) { la["activation"].erase(0); }, "activation (LeakyReLU 0.01)"},
        {"one tanh", [](json&, json& la) { la["activation"][9] = {{"type", "Tanh"}}; }, "activation (LeakyReLU 0.01)"},
        {"gating mode gated", [](json&, json& la) { la["gating_mode"] = "gated"; }, "gating"},
        {"one gated layer", [](json&, json& la) { la["gating_mode"][3] = "gated"; }, "gating"},
        {"gated true", [](json&, json& la) { la["gated"] = true; }, "gated"},
        {"no layer1x1", [](json&, json& la) { la.erase("layer1x1"); }, "layer1x1"},
        {"layer1x1 off", [](json&, json& la) { la["layer1x1"]["active"] = false; }, "layer1x1"},
        {"grouped layer1x1", [](json&, json& la) { la["layer1x1"]["groups"] = 3; }, "layer1x1"},
        {"head1x1 on", [](json&, json& la) { la["head1x1"]["active"] = true; }, "head1x1"},
        {"grouped input", [](json&, json& la) { la["groups_input"] = 3; }, "grouped convs"},
        {"grouped mixin", [](json&, json& la) { la["groups_input_mixin"] = 3; }, "grouped convs"},
        {"no head", [](json&, json& la) { la.erase("head"); }, "layer-array head"},
        {"head without bias", [](json&, json& la) { la["head"]["bias"] = false; }, "layer-array head (1 x k16, bias)"},
        {"head kernel 8", [](json&, json& la) { la["head"]["kernel_size"] = 8; }, "layer-array head (1 x k16, bias)"},
        {"dilated head", [](json&, json& la) { la["head"]["head_dilation"] = 2; }, "layer-array head (1 x k16, bias)"},
        {"conv_pre FiLM", [](json&, json& la) { la["conv_pre_film"] = true; }, "unsupported FiLM site"},
        {"head1x1_post FiLM", [](json&, json& la) { la["head1x1_post_film"] = {{"active", true}}; },
         "unsupported FiLM site"},
        {"one FiLM site", [](json&, json& la) { la["conv_post_film"] = true; },
         "FiLM: conv_post and activation_pre must both be on or both off"},
        {"FiLM without shift",
         [](json&, json& la) {
             // Both sites are on, so the rule that they go together is met. A site given as plain
             // true has its shift on, which leaves the second site's missing shift as the feature
             // to be named.
             la["conv_post_film"] = true;
             la["activation_pre_film"] = {{"active", true}, {"shift", false}};
         },
         "FiLM without shift"},
        {"inactive grouped FiLM", [](json&, json& la) { la["conv_post_film"] = {{"active", false}, {"groups", 2}}; },
         "grouped FiLM"},
        {"slimmable false", [](json&, json& la) { la["slimmable"] = false; }, "slimmable"},
        {"string channels", [](json&, json& la) { la["channels"] = "3"; }, "malformed config"},
        {"string FiLM active", [](json&, json& la) { la["conv_post_film"] = {{"active", "yes"}}; },
         "malformed config"},
    };
    for (const Case& c : cases) {
        // Built afresh for each case, because the edits are destructive and would otherwise pile
        // up.
        json config = fusableConfig();
        c.edit(config, layerArray(config));
        // Neither start value matches the unedited configuration, which has 2 knobs and FiLM off.
        // A check that stored what it had parsed before reaching the failing feature would
        // therefore show up below.
        int knobs = -7;
        bool film = true;
        std::string why;
        EXPECT_EQ(checkFusable(config, &knobs, &film, &why), 0) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
        EXPECT_EQ(knobs, -7) << c.what << ": written on failure";
        EXPECT_TRUE(film) << c.what << ": written on failure";
        // The yes-or-no form has to agree with the detailed one, and here it also has to cope with
        // a null second argument.
        EXPECT_FALSE(isFusable(config, nullptr)) << c.what;
    }
}

// Edits that change the JSON but must still give a fusable 3-channel network. They pin down how
// lenient the reader is: a missing bottleneck, null for an optional part, and a gating list of two
// entries rather than one per layer all pass.
TEST(FusedEligibility, AcceptsTheHarmlessVariants) {
    struct Case {
        const char* what;
        std::function<void(json& config, json& la)> edit;
        // The FiLM flag expected after the edit. Sites given as true turn it on, while sites given
        // as the number 5 count as off and are not an error.
        bool film;
    };
    const Case cases[] = {
        {"bottleneck absent", [](json&, json& la) { la.erase("bottleneck"); }, false},
        {"slope within 1e-7", [](json&, json& la) { la["activation"] = {{"type", "LeakyReLU"}, {"negative_slope", 0.0100000001}}; },
         false},
        {"gated false", [](json&, json& la) { la["gated"] = false; }, false},
        {"gated not a boolean", [](json&, json& la) { la["gated"] = 1; }, false},
        {"gating none", [](json&, json& la) { la["gating_mode"] = "none"; }, false},
        {"two gating entries", [](json&, json& la) { la["gating_mode"] = {"none", "none"}; }, false},
        {"matching in_channels", [](json& c, json&) { c["in_channels"] = 3; }, false},
        {"null head and slimmable", [](json& c, json& la) { c["head"] = nullptr, la["slimmable"] = nullptr; }, false},
        {"boolean FiLM sites",
         [](json&, json& la) { la["conv_post_film"] = la["activation_pre_film"] = true; }, true},
        {"FiLM sites as numbers", [](json&, json& la) { la["conv_post_film"] = la["activation_pre_film"] = 5; },
         false},
    };
    for (const Case& c : cases) {
        json config = fusableConfig();
        c.edit(config, layerArray(config));
        bool film = !c.film;
        std::string why;
        // The knob pointer is null here, so that output is optional. The reason is added to the
        // message because an unexpected refusal would otherwise be hard to place.
        EXPECT_EQ(checkFusable(config, nullptr, &film, &why), 3) << c.what << ": " << why;
        EXPECT_EQ(film, c.film) << c.what;
    }
}

// Covers the forms a site can take: missing, null, boolean, object and string. An object without
// "active" is off, and an active one without "shift" has its shift on. The string "on" and an
// "active" of "yes" simply read as off here, although checkFusable reports the latter as a
// malformed config.
TEST(FusedEligibility, ReadsFilmSites) {
    struct Case {
        json site;  // null: key absent
        // Tells a missing key from a key whose value is null; both rows hold null in site, and
        // both must read as inactive.
        bool absent;
        bool active;
        bool shift;  // expected when active
    };
    const Case cases[] = {
        {nullptr, true, false, false},
        {nullptr, false, false, false},
        {true, false, true, true},
        {false, false, false, false},
        {json::object(), false, false, false},
        {{{"active", true}}, false, true, true},
        {{{"active", true}, {"shift", false}}, false, true, false},
        {{{"active", false}, {"shift", false}}, false, false, false},
        {"on", false, false, false},
        {{{"active", "yes"}}, false, false, false},
    };
    for (const Case& c : cases) {
        json la = json::object();
        if (!c.absent) la["site"] = c.site;
        // Set to the opposite of the expected value. For an active site with shift false it starts
        // true and must end false; for an inactive site it must keep this start value, which is
        // saved in before.
        bool shift = !c.shift;
        const bool before = shift;
        EXPECT_EQ(readFilmSite(la, "site", &shift), c.active) << la.dump();
        EXPECT_EQ(shift, c.active ? c.shift : before) << la.dump() << ": shift written for an inactive site";
        // The shift pointer may be null, and the answer must not depend on it.
        EXPECT_EQ(readFilmSite(la, "site", nullptr), c.active);
    }
}

}  // namespace
}  // namespace vesh
