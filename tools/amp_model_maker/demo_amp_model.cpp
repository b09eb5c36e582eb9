#include "tools/amp_model_maker/demo_amp_model.h"

// The demo amp's network, weights set by hand:
//
//   x -> tanh((1 + 29 gain) x) * master -> three linear-phase bands -> out
//
// The residual stream carries the signal through a chain of lowpass stages
// (each a dilated convolution, the later ones sparser):
//   u0 input, u1 saturated, u2 = LP1(u1) (about 4 kHz, the fizz cut),
//   u3 = LP2(u2) (about 850 Hz), u4 = LP3(u3) (about 170 Hz).
// The last layer sums the three into the head with knob-driven FiLM scales,
//   out = T (u2 - u3) + M (u3 - u4) + B u4,  T, M, B = 0.1 + 1.8 knob,
// so the bands are exact complements and the tone knobs at 0.5 leave the
// response flat; a knob at 0 cuts its band by 20 dB, at 1 lifts it 5.6 dB.
// LP1 is causal with its largest tap on the newest sample and the bands are
// summed as they come, so, as with a real amp, the response starts at once
// and its peak is not delayed: the host need not compensate anything.
// A conv-post FiLM scale of 1 - 0.45 gain keeps the level from climbing too
// much with the drive; master spans 0.02 to 1.6.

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

// Saturation, LP1, LP2, LP3, tone stack. The tone layer reads only its
// newest taps; its kernel keeps the shape the fused kernels were made for.
const LayerShape kLayers[] = {
    {1, 1, "Tanh"}, {7, 1, "Identity"}, {9, 4, "Identity"}, {9, 20, "Identity"}, {25, 4, "Identity"},
};

// One-pole lowpass of cut-off fc (at 48 kHz) as k causal taps, tap 0 the
// oldest, normalised to unit gain at DC.
std::vector<double> onePole(int k, double fc) {
    const double a = std::exp(-2.0 * M_PI * fc / 48000.0);
    std::vector<double> w(static_cast<std::size_t>(k));
    double sum = 0.0;
    for (int n = 0; n < k; ++n) {
        const double v = std::pow(a, k - 1 - n);
        w[static_cast<std::size_t>(n)] = v;
        sum += v;
    }
    for (double& v : w) v /= sum;
    return w;
}

// Hann window of k taps, normalised to unit gain at DC.
std::vector<double> hann(int k) {
    std::vector<double> w(static_cast<std::size_t>(k));
    double sum = 0.0;
    for (int n = 0; n < k; ++n) {
        const double s = std::sin(M_PI * (n + 1) / (k + 1));
        w[static_cast<std::size_t>(n)] = s * s;
        sum += s * s;
    }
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
    // The three lowpass stages: u(k+1) += LP(u k).
    for (int stage = 1; stage <= 3; ++stage) {
        Layer& lp = out[static_cast<std::size_t>(stage)];
        const std::vector<double> w = stage == 1 ? onePole(lp.kernel, 4000.0) : hann(lp.kernel);
        for (int t = 0; t < lp.kernel; ++t) lp.tap(0, stage, t) = w[static_cast<std::size_t>(t)];
        lp.layer1x1[stage + 1][0] = 1.0;
    }
    // Tone stack: each band as it is now, the newest tap of the kernel.
    Layer& tone = out[4];
    const int last = tone.kernel - 1;
    tone.tap(0, 2, last) = 1.0;
    tone.tap(1, 3, last) = 1.0;
    tone.tap(2, 4, last) = 1.0;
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
