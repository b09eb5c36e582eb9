/*
 * Builds WaveNet model documents whose weights are pseudo-random but repeatable from a seed. One
 * table of layer arrays drives both the JSON config and the flat weight vector, so the two fit
 * only while they are built with the same topology, knob count and film flag. The weights carry no
 * names or lengths: position alone ties a value to its part of the network. makeModelDocument
 * therefore makes the weights first, since the last number drawn is also the head scale that the
 * config needs.
 */
#include "tools/amp_model_maker/amp_model_maker.h"

#include <cmath>

#include "tools/common/splitmix64.h"

namespace vesh::ampmodel {

namespace detail {

// One layer array. kernelSizes and dilations run in parallel, one entry per layer, and must stay
// equally long because makeWeights indexes the first by the length of the second.
struct ArrayShape {
    int inputSize;
    int channels;
    int headSize;
    int headKernel;
    bool headBias;
    std::vector<int> kernelSizes;
    std::vector<int> dilations;
    const char* activation;  // NAM activation name; LeakyReLU gets slope 0.01
};

// The fused topologies reach (kernel - 1) * dilation samples back per layer: 5 * 409 = 2045 for
// each of three blocks, 14 * 14 = 196 for the kernel-15 pair and 15 for the head, 6346 in all.
std::vector<ArrayShape> shapes(Topology t, int knobCount) {
    const int q = 1 + knobCount;
    if (t == Topology::Small) {
        // The arrays chain: the second takes the first one's 4 channels as its input, and the
        // first one's head size of 2 equals the second's channel count.
        return {
            {q, 4, 2, 1, false, {3, 3, 3}, {1, 2, 4}, "Tanh"},
            {4, 2, 1, 2, true, {3, 3}, {1, 8}, "Tanh"},
        };
    }
    const int c = t == Topology::Fused3 ? 3 : 8;
    ArrayShape a{q, c, 1, 16, true, {}, {}, "LeakyReLU"};
    const int block[7] = {1, 3, 7, 17, 41, 101, 239};
    for (int rep = 0; rep < 2; ++rep)
        for (int d : block) {
            a.kernelSizes.push_back(6);
            a.dilations.push_back(d);
        }
    a.kernelSizes.insert(a.kernelSizes.end(), {15, 15});
    a.dilations.insert(a.dilations.end(), {1, 13});
    for (int d : block) {
        a.kernelSizes.push_back(6);
        a.dilations.push_back(d);
    }
    return {a};
}

nlohmann::json filmSite(bool active) {
    return {{"active", active}, {"shift", true}, {"groups", 1}};
}

}  // namespace detail

const char* topologyName(Topology t) {
    switch (t) {
        case Topology::Small: return "small";
        case Topology::Fused3: return "fused3";
        case Topology::Fused8: return "fused8";
    }
    return "?";
}

// Goes through topologyName so that the spellings live in one place; a new topology must also join
// this list. On false, *out is left as it was.
bool topologyFromName(const std::string& name, Topology* out) {
    for (Topology t : {Topology::Small, Topology::Fused3, Topology::Fused8}) {
        if (name == topologyName(t)) {
            *out = t;
            return true;
        }
    }
    return false;
}

nlohmann::json makeConfig(Topology t, int knobCount, bool film, float headScale) {
    using nlohmann::json;
    json layers = json::array();
    for (const detail::ArrayShape& a : detail::shapes(t, knobCount)) {
        const std::size_t n = a.dilations.size();
        // The std::string on the right forces a text comparison; two plain char pointers would
        // compare addresses.
        json act = a.activation == std::string("LeakyReLU")
                       ? json{{"type", "LeakyReLU"}, {"negative_slope", 0.01}}
                       : json{{"type", a.activation}};
        // bottleneck equals channels, which is why makeWeights can size the convolutions and the
        // 1x1 layers from the channel count alone.
        json layer = {
            {"input_size", a.inputSize},
            {"condition_size", 1 + knobCount},
            {"channels", a.channels},
            {"bottleneck", a.channels},
            {"kernel_sizes", a.kernelSizes},
            {"dilations", a.dilations},
            {"activation", json::array()},
            {"gating_mode", std::vector<std::string>(n, "none")},
            {"head", {{"out_channels", a.headSize}, {"kernel_size", a.headKernel}, {"bias", a.headBias}}},
            {"layer1x1", {{"active", true}, {"groups", 1}}},
            {"head1x1", {{"active", false}, {"out_channels", 1}, {"groups", 1}}},
            {"groups_input", 1},
            {"groups_input_mixin", 1},
            {"conv_post_film", detail::filmSite(film)},
            {"activation_pre_film", detail::filmSite(film)},
        };
        for (std::size_t i = 0; i < n; ++i) layer["activation"].push_back(act);
        layers.push_back(std::move(layer));
    }
    return {{"layers", std::move(layers)}, {"head", nullptr}, {"head_scale", headScale}};
}

// Every draw comes from one generator, so adding, dropping or reordering a put changes all later
// weights for the same seed. Small with no knobs and no film gives 240 values for the first array,
// 57 for the second and the head scale, 298 in total.
std::vector<float> makeWeights(Topology t, int knobCount, bool film, std::uint64_t seed, float* headScale) {
    vesh::tools::SplitMix64 rng(seed);
    std::vector<float> w;
    const int q = 1 + knobCount;
    auto put = [&](int count, double scale, double offset = 0.0) {
        for (int i = 0; i < count; ++i) w.push_back(static_cast<float>(offset + scale * rng.uniform()));
    };
    // A condition convolution: rows of [audio, knobs], audio stronger.
    auto condition = [&](int rows, double audio, double knob) {
        for (int r = 0; r < rows; ++r) {
            put(1, audio);
            put(q - 1, knob);
        }
    };
    // Rows for scale and shift come first, then their biases. With 3 channels and 2 knobs that is
    // 6 * 3 + 3 + 3 = 24 values.
    auto filmSite = [&](int size) {
        condition(2 * size, 0.1, 0.3);
        put(size, 0.1, 1.0);  // scale biases near 1
        put(size, 0.05);      // shift biases near 0
    };
    const auto arrays = detail::shapes(t, knobCount);
    for (std::size_t ai = 0; ai < arrays.size(); ++ai) {
        const detail::ArrayShape& a = arrays[ai];
        const int c = a.channels;
        // Only the first array reads audio and knobs directly; its inputSize is q, so condition
        // writes the c * inputSize values the config announces.
        if (ai == 0)
            condition(c, 1.0, 0.5);
        else
            put(c * a.inputSize, 1.0 / std::sqrt(static_cast<double>(a.inputSize)));
        for (std::size_t li = 0; li < a.dilations.size(); ++li) {
            const int k = a.kernelSizes[li];
            // Dividing by the root of the number of summed inputs keeps the output level similar
            // across widths: c = 3 and k = 6 give 54 weights scaled by 1.2 / sqrt(18), about 0.28.
            put(c * c * k, 1.2 / std::sqrt(static_cast<double>(c * k)));
            put(c, 0.05);
            condition(c, 0.3, 0.3);
            put(c * c, 0.5 / std::sqrt(static_cast<double>(c)));
            put(c, 0.02);
            // One block for conv_post_film and one for activation_pre_film, the two sites that
            // makeConfig switches on with the same flag.
            if (film) {
                filmSite(c);
                filmSite(c);
            }
        }
        put(a.headSize * c * a.headKernel, 1.0 / std::sqrt(static_cast<double>(c * a.headKernel)));
        if (a.headBias) put(a.headSize, 0.01);
    }
    const float scale = static_cast<float>(0.5 + 0.1 * rng.uniform());
    w.push_back(scale);
    if (headScale) *headScale = scale;
    return w;
}

nlohmann::json makeModelDocument(const ModelSpec& recipe) {
    using nlohmann::json;
    const int knobCount = static_cast<int>(recipe.knobs.size());
    float headScale = 1.0f;
    std::vector<float> weights = makeWeights(recipe.topology, knobCount, recipe.film, recipe.seed, &headScale);
    json knobs = json::array();
    for (const std::string& name : recipe.knobs)
        knobs.push_back({{"name", name}, {"default", 0.5}, {"display", {{"min", 0}, {"max", 10}}}});
    const std::string display = recipe.displayName.empty() ? recipe.channelId : recipe.displayName;
    return {
        {"version", "0.7.0"},
        {"architecture", "WaveNet"},
        {"config", makeConfig(recipe.topology, knobCount, recipe.film, headScale)},
        {"weights", weights},
        {"sample_rate", 48000},
        {"metadata",
         {{"name", display},
          {"vesh",
           {{"schema", "vesh.model/1"},
            {"channel_id", recipe.channelId},
            {"display_name", display},
            {"size", recipe.size},
            {"knobs", std::move(knobs)}}}}},
    };
}

}  // namespace vesh::ampmodel
