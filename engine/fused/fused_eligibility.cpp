/*
 * Decides from a model's JSON configuration whether the fused network can compute it, and extracts
 * the channel count, knob count and FiLM flag. checkFusable wraps judge, which runs its tests in
 * order with the help of small predicates that each answer for one feature. JSON type errors
 * travel as exceptions up to checkFusable or readFilmSite, which turn them into a refusal or an
 * inactive site.
 */
#include "engine/fused/fused_eligibility.h"

#include <cmath>
#include <exception>

#include "engine/fused/fused_layer.h"

namespace vesh {

namespace {

using nlohmann::json;

// Throws nlohmann::json::exception on members of the wrong type, so that
// checkFusable can tell a malformed site from an inactive one.
bool filmSiteActive(const json& layerArray, const char* name, bool* shift) {
    const auto it = layerArray.find(name);
    if (it == layerArray.end() || it->is_null()) return false;
    if (it->is_boolean()) {
        const bool on = it->get<bool>();
        if (on && shift) *shift = true;
        return on;
    }
    // A site that is a number, string or array is merely inactive; only wrongly typed members
    // inside an object throw.
    if (!it->is_object()) return false;
    const bool on = it->value("active", false);
    if (on && shift) *shift = it->value("shift", true);
    return on;
}

bool presentNotNull(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

bool isLeakyRelu001(const json& entry) {
    if (!entry.is_object()) return false;
    if (entry.value("type", std::string()) != "LeakyReLU") return false;
    // The tolerance admits a slope that went through float: 0.01f is off by about 2e-10. A missing
    // slope reads as 0 and fails.
    return std::fabs(entry.value("negative_slope", 0.0) - 0.01) <= 1e-7;
}

// A single object stands for all layers. An array needs an entry for each of the 23 layers, and
// entries past those are not read.
bool activationOk(const json& activation) {
    if (activation.is_object()) return isLeakyRelu001(activation);
    if (!activation.is_array() || activation.size() < static_cast<size_t>(kFusedLayerCount)) return false;
    for (int i = 0; i < kFusedLayerCount; ++i)
        if (!isLeakyRelu001(activation[static_cast<size_t>(i)])) return false;
    return true;
}

// A missing or null mode means no gating; in an array every entry must be "none".
bool gatingOk(const json& layer) {
    const auto it = layer.find("gating_mode");
    if (it == layer.end() || it->is_null()) return true;
    auto none = [](const json& v) { return v.is_string() && v.get<std::string>() == "none"; };
    if (it->is_array()) {
        for (const json& v : *it)
            if (!none(v)) return false;
        return true;
    }
    return none(*it);
}

const char* const kUnsupportedFilmSites[] = {
    "conv_pre_film",         "input_mixin_pre_film", "input_mixin_post_film",
    "activation_post_film",  "layer1x1_post_film",   "head1x1_post_film",
};

// The ordered tests; the first failure names itself.
int judge(const json& config, int* knobCount, bool* film, const char** why) {
    // Returning 0 lets each test refuse in one statement, since 0 is the channel count that means
    // not fusable.
    auto fail = [why](const char* text) {
        *why = text;
        return 0;
    };

    if (!config.is_object()) return fail("not one layer array");
    const auto layersIt = config.find("layers");
    if (layersIt == config.end() || !layersIt->is_array() || layersIt->size() != 1)
        return fail("not one layer array");
    if (presentNotNull(config, "head")) return fail("post-stack head");
    if (presentNotNull(config, "condition_dsp")) return fail("condition_dsp");

    const json& la = (*layersIt)[0];
    const int inputSize = la.value("input_size", 0);
    const int conditionSize = la.value("condition_size", 0);
    // The input is one audio channel plus the knobs, so input_size 1 means no knobs and 17 means
    // 16, the most the fixed knob tables hold; 18 is refused. A missing size reads as 0 and fails.
    if (inputSize != conditionSize || inputSize < 1 || inputSize - 1 > kFusedMaxKnobs)
        return fail("input / condition size");
    if (config.contains("in_channels") && config.at("in_channels").get<int>() != inputSize)
        return fail("in_channels");

    const int channels = la.value("channels", 0);
    const int bottleneck = la.value("bottleneck", channels);
    if (channels != bottleneck || (channels != 3 && channels != 8)) return fail("channels (3 or 8 = bottleneck)");

    const auto ks = la.find("kernel_sizes");
    const auto ds = la.find("dilations");
    // Both lengths are settled before the loop because operator[] on a const json array does not
    // check its index.
    if (ks == la.end() || ds == la.end() || !ks->is_array() || !ds->is_array() ||
        ks->size() != static_cast<size_t>(kFusedLayerCount) || ds->size() != static_cast<size_t>(kFusedLayerCount))
        return fail("kernel_sizes / dilations");
    for (int i = 0; i < kFusedLayerCount; ++i) {
        const auto at = static_cast<size_t>(i);
        // An entry that is not a number, such as a nested list, throws here and is reported as a
        // malformed config.
        if ((*ks)[at].get<int>() != kFusedKernelSizes[i]) return fail("kernel sizes");
        if ((*ds)[at].get<int>() != kFusedDilations[i]) return fail("dilations");
    }

    if (!la.contains("activation")) return fail("activation");
    if (!activationOk(la.at("activation"))) return fail("activation (LeakyReLU 0.01)");
    if (!gatingOk(la)) return fail("gating");
    if (const auto g = la.find("gated"); g != la.end() && g->is_boolean() && g->get<bool>()) return fail("gated");

    // The layer 1x1 has to be present and active, because the kernels run the residual through it
    // in every layer. The head 1x1 below is the reverse: absent or inactive passes.
    const auto l1 = la.find("layer1x1");
    if (l1 == la.end() || !l1->is_object() || !l1->value("active", false) || l1->value("groups", 1) != 1)
        return fail("layer1x1");
    if (const auto h1 = la.find("head1x1"); h1 != la.end() && h1->is_object() && h1->value("active", false))
        return fail("head1x1");
    if (la.value("groups_input", 1) != 1 || la.value("groups_input_mixin", 1) != 1) return fail("grouped convs");

    const auto head = la.find("head");
    if (head == la.end() || !head->is_object()) return fail("layer-array head");
    // The defaults 0, 0 and false fail on purpose, so these three must be written out in the
    // configuration; only head_dilation may be left out.
    if (head->value("out_channels", 0) != 1 || head->value("kernel_size", 0) != 16 || !head->value("bias", false) ||
        head->value("head_dilation", 1) != 1)
        return fail("layer-array head (1 x k16, bias)");

    for (const char* site : kUnsupportedFilmSites)
        if (filmSiteActive(la, site, nullptr)) return fail("unsupported FiLM site");

    bool postShift = false, preShift = false;
    const bool post = filmSiteActive(la, "conv_post_film", &postShift);
    const bool pre = filmSiteActive(la, "activation_pre_film", &preShift);
    // One flag switches both sites in the kernels, which have no form with just one of them, and
    // the FiLM form adds a shift at each.
    if (post != pre) return fail("FiLM: conv_post and activation_pre must both be on or both off");
    if (post && (!postShift || !preShift)) return fail("FiLM without shift");
    for (const char* site : {"conv_post_film", "activation_pre_film"}) {
        const auto it = la.find(site);
        // Groups are tested on an inactive site too, so a grouped site refuses the model whether
        // it is on or off.
        if (it != la.end() && it->is_object() && it->value("groups", 1) != 1) return fail("grouped FiLM");
    }
    if (presentNotNull(la, "slimmable")) return fail("slimmable");

    // The outputs are written only after the last test, so a refusal leaves the caller's variables
    // as they were.
    if (knobCount) *knobCount = inputSize - 1;
    if (film) *film = post;
    return channels;
}

}  // namespace

int checkFusable(const nlohmann::json& config, int* knobCount, bool* film, std::string* why) {
    const char* reason = "";
    int channels = 0;
    try {
        channels = judge(config, knobCount, film, &reason);
    } catch (const std::exception&) {
        channels = 0;
        reason = "malformed config";
    }
    // *why is touched only on refusal; after a success it still holds whatever the caller had
    // there.
    if (channels == 0 && why) *why = reason;
    return channels;
}

bool isFusable(const nlohmann::json& config, std::string* why) {
    return checkFusable(config, nullptr, nullptr, why) != 0;
}

bool readFilmSite(const nlohmann::json& layerArray, const char* name, bool* shift) {
    try {
        bool s = false;
        // An active site whose shift has the wrong type throws as well, and so reads as inactive.
        const bool on = filmSiteActive(layerArray, name, &s);
        if (on && shift) *shift = s;
        return on;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace vesh
