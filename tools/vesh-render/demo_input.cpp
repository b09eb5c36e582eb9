#include "tools/vesh-render/demo_input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/common/splitmix64.h"

namespace vesh::render {

namespace {

constexpr int kRate = 48000;

// Adds one plucked string into out from sample `start`: a delay line of
// one period filled with smoothed noise, fed back through a two-tap average
// that loses a little each round, so highs die first as on a real string.
void pluck(std::vector<double>& out, int start, double hz, double seconds, double level, double decay,
           std::uint64_t seed) {
    const double period = kRate / hz;
    const int length = static_cast<int>(period);
    const double frac = period - length;   // allpass tuning of the fractional part
    const double allpass = (1.0 - frac) / (1.0 + frac);
    std::vector<double> line(static_cast<std::size_t>(length));
    vesh::tools::SplitMix64 noise(seed);  // the phrase is the same on every run and platform
    double smooth = 0.0;
    for (double& v : line) {
        smooth = 0.6 * smooth + 0.4 * noise.uniform();   // a softer pick than white noise
        v = smooth;
    }
    double mean = 0.0;
    for (double v : line) mean += v;
    mean /= length;
    for (double& v : line) v -= mean;

    const int count = static_cast<int>(seconds * kRate);
    double apState = 0.0, apIn = 0.0;
    std::size_t at = 0;
    for (int i = 0; i < count && start + i < static_cast<int>(out.size()); ++i) {
        const double current = line[at];
        const double next = line[(at + 1) % line.size()];
        const double averaged = decay * 0.5 * (current + next);
        const double tuned = allpass * (averaged - apState) + apIn;
        apIn = averaged;
        apState = tuned;
        line[at] = tuned;
        at = (at + 1) % line.size();
        // A short fade at the end of the note: the player mutes the string.
        const double tail = std::min(1.0, (count - i) / (0.03 * kRate));
        out[static_cast<std::size_t>(start + i)] += level * current * tail;
    }
}

double noteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

}  // namespace

vesh::tools::MonoAudio demoGuitarPhrase() {
    const double beat = 0.25;   // seconds per eighth note at 120 bpm
    std::vector<double> mix(static_cast<std::size_t>(4.5 * kRate), 0.0);
    // E minor pentatonic line on the low strings: E2 G2 A2 B2 D3 E3 D3 B2.
    const int line[] = {40, 43, 45, 47, 50, 52, 50, 47};
    std::uint64_t seed = 1;
    for (int i = 0; i < 8; ++i)
        pluck(mix, static_cast<int>(i * beat * kRate), noteHz(line[i]), beat * 1.1, 0.8, 0.996, seed++);
    // An E5 power chord, strummed down (E2 B2 E3, 12 ms apart), left to ring.
    const double chordAt = 8 * beat + 0.1;
    const int chord[] = {40, 47, 52};
    for (int s = 0; s < 3; ++s)
        pluck(mix, static_cast<int>((chordAt + 0.012 * s) * kRate), noteHz(chord[s]), 2.2, 0.6, 0.998, seed++);

    double peak = 0.0;
    for (double v : mix) peak = std::max(peak, std::fabs(v));
    vesh::tools::MonoAudio audio;
    audio.sampleRate = kRate;
    audio.samples.reserve(mix.size());
    for (double v : mix) audio.samples.push_back(static_cast<float>(peak > 0.0 ? 0.5 * v / peak : 0.0));
    return audio;
}

}  // namespace vesh::render
