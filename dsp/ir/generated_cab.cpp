/*
 * Provides a cabinet impulse response, either by sending one unit impulse through four filters in
 * series or by reading a WAV file. The loader keeps the response in use beside the last message,
 * and a new response replaces the old one only after it has passed the checks.
 */
#include "dsp/ir/generated_cab.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "dsp/ir/ir_length.h"
#include "dsp/ir/wav_ir_reader.h"

namespace vesh::dsp {

namespace {

// A second-order filter section that remembers its last two inputs and outputs, so each response
// needs freshly built sections.
struct Biquad {
    double b0, b1, b2, a1, a2;  // normalised by a0
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    static Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
        // The history members are not listed and start at zero, so the section begins at rest.
        return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
    }

    double tick(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Designs above Nyquist turn the low-passes unstable (the IR grows to 1e28
// at 8 kHz), so every frequency stays below 0.45 of the rate; from 14445 Hz
// on nothing changes.
double omega(double frequency, double rate) {
    // At 8 kHz the limit is 3600 Hz, so both low-passes move down to it.
    return 2.0 * std::numbers::pi * std::min(frequency, 0.45 * rate) / rate;
}

constexpr double kAlphaPerSinQ0707 = 0.7072135785007072;  // 1 / (2 * 0.707)

// The numerator sums to zero, so a constant input is removed completely.
Biquad highPass(double frequency, double rate) {
    const double w = omega(frequency, rate), c = std::cos(w), alpha = std::sin(w) * kAlphaPerSinQ0707;
    return Biquad::normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

// Numerator and denominator both sum to 2 - 2c, which gives a gain of one at DC.
Biquad lowPass(double frequency, double rate) {
    const double w = omega(frequency, rate), c = std::cos(w), alpha = std::sin(w) * kAlphaPerSinQ0707;
    return Biquad::normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

// +6 dB, Q 1.2.
Biquad peak(double frequency, double rate) {
    const double w = omega(frequency, rate), c = std::cos(w), s = std::sin(w);
    // With A = 10^(6/40) = 1.4125 the factors are A / 2.4 and 1 / (2.4 A); their ratio, about
    // 1.995, is the gain at the centre.
    const double alphaA = s * 0.588557310259481, alphaOverA = s * 0.29497741016005746;
    return Biquad::normalised(1 + alphaA, -2 * c, 1 - alphaA, 1 + alphaOverA, -2 * c, 1 - alphaOverA);
}

constexpr std::array<const char*, 3> kFiles = {"modern_4x12.wav", "vintage_2x12.wav", "small_combo.wav"};

}  // namespace

std::vector<double> generatedCabIr(double rate) {
    std::array<Biquad, 4> chain = {highPass(90, rate), peak(3000, rate), lowPass(5500, rate), lowPass(6500, rate)};
    // 48000 Hz gives 512 samples.
    const auto length = static_cast<std::size_t>(std::max(8.0, std::round(rate * 0.010666666666666666)));
    std::vector<double> ir(length);
    for (std::size_t n = 0; n < length; ++n) {
        double v = n == 0 ? 1.0 : 0.0;
        for (auto& section : chain) v = section.tick(v);
        ir[n] = v;
    }
    return ir;
}

GeneratedCabLoader::GeneratedCabLoader(double rate) : sampleRate(rate), ir(generatedCabIr(rate)) {}

void GeneratedCabLoader::select(int index) {
    // An index above the number of files changes nothing, not even error.
    if (index <= 0) {
        regenerate();
    } else if (index <= static_cast<int>(kFiles.size())) {
        loadFile(folder + kFiles[static_cast<std::size_t>(index - 1)]);
    }
}

void GeneratedCabLoader::regenerate() {
    ir = generatedCabIr(sampleRate);
    error.clear();
}

bool GeneratedCabLoader::loadFile(const std::string& path) {
    IrFileResult result = readWavFile(path, sampleRate);
    // The length problem goes into result.error, so an overlong file leaves by the same path as a
    // failed read.
    if (result.ok && !result.samples.empty()) result.error = cabIrLengthProblem(result.samples.size(), sampleRate);
    if (result.ok && !result.samples.empty() && result.error.empty()) {
        ir = std::move(result.samples);
        error.clear();
        return true;
    }
    // A file can be read without a message and still hold no samples, which needs a text of its
    // own.
    error = result.error.empty() ? "empty or invalid IR" : result.error;
    return false;
}

}  // namespace vesh::dsp
