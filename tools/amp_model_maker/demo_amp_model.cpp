#include "tools/amp_model_maker/demo_amp_model.h"

// The demo amp's network, weights set by hand:
//
//   x -> tanh((1 + 29 gain) x) * master -> three tone bands -> out
//
// The residual stream carries the signal through a chain of lowpass stages
// (each a dilated convolution, the later ones sparser): u0 input,
// u1 saturated, u2 = LP1(u1) (a one-pole at about 4 kHz, the fizz cut),
// u3 = a short smoothing of u2, u4 = a sparse lowpass of u3. The last layer
// makes three signals of them with knob-driven FiLM scales,
//   out = T z0 + (M - T) z1 + (B - M) z2,  T, M, B = 0.1 + 1.8 knob,
// z0 = u2 the full band, z1 = a lowpass of u2 at about 1.5 kHz, z2 = a
// lowpass of u4 below about 250 Hz, so the knobs at 0.5 (T = M = B = 1)
// leave exactly the full band, and a knob at 0 cuts its band, at 1 lifts it.
// Every path is causal and the full band is not delayed: as with a real
// amp, the response starts and peaks at once, and the host need not
// compensate anything. The z1 and z2 kernels were fitted numerically so that
// each knob moves its band (bass 50-110 Hz, middle 350-600 Hz, treble
// 2-4 kHz) by at least 18 dB over its range, with z1 and z2 nowhere more
// than 1.3 times the full band.

#include <cmath>
#include <cstddef>

namespace vesh::ampmodel {

namespace demo {

constexpr int kChannels = 5;     // residual stream rows u0..u4
constexpr int kBottleneck = 3;   // z rows
constexpr int kKnobs = 5;        // gain, bass, middle, treble, master
constexpr int kCondition = 1 + kKnobs;

struct LayerShape {
    int kernel;
    int dilation;
    const char* activation;
};

// Saturation, LP1, LP2, LP3, tone stack. The tone layer reaches 96 samples
// back; the kernels keep the shape the fused kernels were made for.
const LayerShape kLayers[] = {
    {1, 1, "Tanh"}, {7, 1, "Identity"}, {9, 4, "Identity"}, {9, 20, "Identity"}, {25, 4, "Identity"},
};

// Taps by lag (lag 0 the newest sample), each layer's dilation apart.
constexpr double kSmoothing[] = {0.2, 0.2, 0.2, 0.2, 0.2};  // LP2 and the z2 read of u4
constexpr double kBassLowpass[] = {0.77013, 0.26368, 0.02054, 0.17176, 0.02704,
                                   -0.04841, -0.10278, -0.07255, -0.02942};  // LP3
constexpr double kTrebleCut[] = {0.00104, 0.32595, 0.36089, 0.36062, 0.20846, 0.07322, -0.01609,
                                 -0.05917, -0.06537, -0.0584, -0.02778, -0.00798, 0.00485, 0.01032,
                                 -0.04915, -0.01492, 0.00372, 0.00072, -0.00109, -0.00175, -0.0016,
                                 -0.04322, -0.00048, -0.003, 0.00022};  // z1 from u2

// One-pole lowpass of cut-off fc (at 48 kHz) as k taps by lag, normalised
// to unit gain at DC.
std::vector<double> onePole(int k, double fc) {
    const double a = std::exp(-2.0 * M_PI * fc / 48000.0);
    std::vector<double> w(static_cast<std::size_t>(k));
    double sum = 0.0;
    for (int lag = 0; lag < k; ++lag) sum += w[static_cast<std::size_t>(lag)] = std::pow(a, lag);
    for (double& v : w) v /= sum;
    return w;
}

// Knob columns of a FiLM scale row: bias + weight per knob.
struct Scale {
    double bias = 1.0;
    double knob[kKnobs] = {0, 0, 0, 0, 0};
};

struct Layer {
    // conv[r][c][t]: tap t of input row c into z row r (tap 0 the oldest).
    std::vector<double> conv;
    double layer1x1[kChannels][kBottleneck] = {};
    double head1x1[kBottleneck] = {};
    Scale convPost[kBottleneck];
    Scale activationPre[kBottleneck];
    Scale activationPost[kBottleneck];
    int kernel = 1;

    double& tap(int r, int c, int t) {
        return conv[static_cast<std::size_t>((r * kChannels + c) * kernel + t)];
    }
};

std::vector<Layer> layers() {
    enum { kGain, kBass, kMiddle, kTreble, kMaster };
    std::vector<Layer> out;
    for (const LayerShape& s : kLayers) {
        Layer l;
        l.kernel = s.kernel;
        l.conv.assign(static_cast<std::size_t>(kBottleneck * kChannels * s.kernel), 0.0);
        out.push_back(l);
    }
    // Saturation: z0 = u0, scaled by the drive, tanh, then master volume.
    Layer& sat = out[0];
    sat.tap(0, 0, 0) = 1.0;
    sat.activationPre[0] = {1.0, {29.0, 0, 0, 0, 0}};
    sat.activationPost[0] = {0.02, {0, 0, 0, 0, 1.58}};
    sat.layer1x1[1][0] = 1.0;
    // The three lowpass stages: u(k+1) += LP(u k); tap kernel - 1 - lag.
    const std::vector<double> fizz = onePole(7, 4000.0);
    auto setLags = [](Layer& l, int z, int row, const double* taps, int count) {
        for (int lag = 0; lag < count; ++lag) l.tap(z, row, l.kernel - 1 - lag) = taps[lag];
    };
    setLags(out[1], 0, 1, fizz.data(), static_cast<int>(fizz.size()));
    setLags(out[2], 0, 2, kSmoothing, 5);
    setLags(out[3], 0, 3, kBassLowpass, 9);
    for (int stage = 1; stage <= 3; ++stage) out[static_cast<std::size_t>(stage)].layer1x1[stage + 1][0] = 1.0;
    // Tone stack: z0 the full band as it is, z1 and z2 the two lowpasses.
    Layer& tone = out[4];
    const double now[] = {1.0};
    setLags(tone, 0, 2, now, 1);
    setLags(tone, 1, 2, kTrebleCut, 25);
    setLags(tone, 2, 4, kSmoothing, 5);
    for (int r = 0; r < kBottleneck; ++r) tone.convPost[r] = {1.0, {-0.45, 0, 0, 0, 0}};
    tone.activationPre[0] = {0.1, {0, 0, 0, 1.8, 0}};      // T
    tone.activationPre[1] = {0.0, {0, 0, 1.8, -1.8, 0}};   // M - T
    tone.activationPre[2] = {0.0, {0, 1.8, -1.8, 0, 0}};   // B - M
    for (double& w : tone.head1x1) w = 1.0;
    return out;
}

nlohmann::json filmSite() { return {{"active", true}, {"shift", false}, {"groups", 1}}; }

void putScales(std::vector<float>& w, const Scale* scales) {
    for (int r = 0; r < kBottleneck; ++r) {
        w.push_back(0.0f);   // no audio term
        for (double k : scales[r].knob) w.push_back(static_cast<float>(k));
    }
    for (int r = 0; r < kBottleneck; ++r) w.push_back(static_cast<float>(scales[r].bias));
}

}  // namespace demo

nlohmann::json makeDemoAmpConfig() {
    using nlohmann::json;
    json kernels = json::array(), dilations = json::array(), activations = json::array(), gating = json::array();
    for (const demo::LayerShape& s : demo::kLayers) {
        kernels.push_back(s.kernel);
        dilations.push_back(s.dilation);
        activations.push_back({{"type", s.activation}});
        gating.push_back("none");
    }
    json layer = {
        {"input_size", demo::kCondition},
        {"condition_size", demo::kCondition},
        {"channels", demo::kChannels},
        {"bottleneck", demo::kBottleneck},
        {"kernel_sizes", kernels},
        {"dilations", dilations},
        {"activation", activations},
        {"gating_mode", gating},
        {"head", {{"out_channels", 1}, {"kernel_size", 1}, {"bias", false}}},
        {"layer1x1", {{"active", true}, {"groups", 1}}},
        {"head1x1", {{"active", true}, {"out_channels", 1}, {"groups", 1}}},
        {"groups_input", 1},
        {"groups_input_mixin", 1},
        {"conv_post_film", demo::filmSite()},
        {"activation_pre_film", demo::filmSite()},
        {"activation_post_film", demo::filmSite()},
    };
    return {{"layers", json::array({layer})}, {"head", nullptr}, {"head_scale", 1.0}};
}

std::vector<float> makeDemoAmpWeights() {
    using namespace demo;
    std::vector<float> w;
    // Rechannel: u0 = the audio sample.
    for (int r = 0; r < kChannels; ++r)
        for (int c = 0; c < kCondition; ++c) w.push_back(r == 0 && c == 0 ? 1.0f : 0.0f);
    for (Layer& l : layers()) {
        for (double v : l.conv) w.push_back(static_cast<float>(v));
        for (int r = 0; r < kBottleneck; ++r) w.push_back(0.0f);                 // conv bias
        for (int i = 0; i < kBottleneck * kCondition; ++i) w.push_back(0.0f);    // input mixin
        for (int r = 0; r < kChannels; ++r)
            for (int c = 0; c < kBottleneck; ++c) w.push_back(static_cast<float>(l.layer1x1[r][c]));
        for (int r = 0; r < kChannels; ++r) w.push_back(0.0f);
        for (double v : l.head1x1) w.push_back(static_cast<float>(v));
        w.push_back(0.0f);
        putScales(w, l.convPost);
        putScales(w, l.activationPre);
        putScales(w, l.activationPost);
    }
    w.push_back(1.0f);   // head rechannel
    w.push_back(1.0f);   // head scale
    return w;
}

nlohmann::json makeDemoAmpDocument(const std::string& size) {
    using nlohmann::json;
    json knobs = json::array();
    const char* names[] = {"gain", "bass", "middle", "treble", "master"};
    const char* labels[] = {"Gain", "Bass", "Middle", "Treble", "Master"};
    for (int k = 0; k < demo::kKnobs; ++k)
        knobs.push_back({{"name", names[k]},
                         {"label", labels[k]},
                         {"default", 0.5},
                         {"display", {{"min", 0}, {"max", 10}}}});
    return {
        {"version", "0.7.0"},
        {"architecture", "WaveNet"},
        {"config", makeDemoAmpConfig()},
        {"weights", makeDemoAmpWeights()},
        {"sample_rate", 48000},
        {"metadata",
         {{"name", "Demo Crunch"},
          {"vesh",
           {{"schema", "vesh.model/1"},
            {"channel_id", "demo_crunch"},
            {"display_name", "Demo Crunch"},
            {"amp", {{"id", "demo"}, {"display_name", "Demo Amp"}}},
            {"channel", {{"display_name", "Crunch"}, {"order", 0}}},
            {"size", size},
            {"knobs", std::move(knobs)}}}}},
    };
}

}  // namespace vesh::ampmodel
