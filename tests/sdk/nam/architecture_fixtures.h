#pragma once

// Small .nam documents with random weights, and a runner, for the LSTM, ConvNet, Sequential and
// SlimmableContainer tests.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/nam/dsp.h"
#include "sdk/nam/model_factory.h"
#include "tests/support/seeded_values.h"
#include "tests/support/signal_measures.h"

namespace nam_fixtures {

using nlohmann::json;

using vesh::test::maxAbsDiff;
using vesh::test::randomValues;

inline json document(const char* architecture, json config, const std::vector<float>& weights, double rate = 48000) {
    json d = {{"version", "0.5.4"}, {"architecture", architecture}, {"config", std::move(config)}, {"weights", weights}};
    if (rate > 0) d["sample_rate"] = rate;
    return d;
}

inline long long lstmWeightCount(int layers, int in, int hidden, int out) {
    long long n = 0;
    for (int l = 0; l < layers; ++l) {
        const long long i = l == 0 ? in : hidden;
        n += 4LL * hidden * (i + hidden) + 4LL * hidden + 2LL * hidden;
    }
    return n + static_cast<long long>(out) * hidden + out;
}

inline json lstmConfig(int layers, int in, int hidden, int out = 1) {
    json c = {{"num_layers", layers}, {"input_size", in}, {"hidden_size", hidden}};
    if (out != 1) c["out_channels"] = out;
    return c;
}

inline json lstmDoc(int layers, int in, int hidden, int out, unsigned seed, double rate = 48000) {
    return document("LSTM", lstmConfig(layers, in, hidden, out),
                    randomValues(static_cast<size_t>(lstmWeightCount(layers, in, hidden, out)), seed), rate);
}

// weights: the file's order (newest tap first), then the bias when there is one.
inline json linearDoc(const std::vector<float>& weights, bool bias, double rate = 48000) {
    const int taps = static_cast<int>(weights.size()) - (bias ? 1 : 0);
    return document("Linear", {{"receptive_field", taps}, {"bias", bias}}, weights, rate);
}

// Plays `input` (channels x frames, one vector per channel) in calls of the given lengths, cycling.
inline std::vector<std::vector<float>> run(nam::DSP& dsp, const std::vector<std::vector<float>>& input,
                                           const std::vector<int>& calls) {
    const size_t frames = input.front().size();
    std::vector<std::vector<float>> in = input;
    std::vector<std::vector<float>> out(static_cast<size_t>(dsp.numOutputChannels()), std::vector<float>(frames));
    std::vector<float*> ip(in.size()), op(out.size());
    size_t pos = 0;
    for (size_t k = 0; pos < frames; ++k) {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(calls[k % calls.size()]), frames - pos));
        for (size_t c = 0; c < in.size(); ++c) ip[c] = in[c].data() + pos;
        for (size_t c = 0; c < out.size(); ++c) op[c] = out[c].data() + pos;
        dsp.process(ip.data(), op.data(), n);
        pos += static_cast<size_t>(n);
    }
    return out;
}

inline std::vector<float> runMono(nam::DSP& dsp, const std::vector<float>& input, const std::vector<int>& calls) {
    return run(dsp, {input}, calls).front();
}

}  // namespace nam_fixtures
