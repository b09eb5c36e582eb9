/*
 * Builds a room response in a single buffer from the sample rate and one size value. The size
 * fixes the box, the decay time and from them the wall absorption; mirrored sources then add their
 * pulses through addPulse. A noise tail follows, and its level depends on the energy the
 * reflections have already put in, so the reflections must come first. The last step scales the
 * sum of both to unit energy.
 */
#include "dsp/ir/room_ir.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

namespace vesh::dsp {

namespace {

constexpr double kSpeedOfSound = 343.0;

struct Point {
    double x, y, z;
};

double distance(const Point& a, const Point& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Image coordinate along one axis: even images keep the source's offset,
// odd ones are mirrored.
double image(int index, double extent, double offset) {
    // With extent 5 and offset 1, index -1 gives -1 (mirrored at the wall at 0), index 1 gives 9
    // (mirrored at the wall at 5) and index 2 gives 11. Testing for != 0 matters because -1 % 2 is
    // -1 in C++.
    return index * extent + (index % 2 != 0 ? extent - offset : offset);
}

}  // namespace

void addPulse(std::vector<double>& ir, double pos, double gain, double width) {
    const auto size = static_cast<std::int64_t>(ir.size());
    auto add = [&](std::int64_t i, double v) {
        // Parts of a pulse that fall outside the buffer are dropped, so callers needn't check the
        // edges.
        if (i >= 0 && i < size) ir[static_cast<std::size_t>(i)] += v;
    };
    if (width <= 1.0) {
        const double t = std::floor(pos);
        const double phi = pos - t;
        // Position 10.25 puts 0.75 of the gain on sample 10 and 0.25 on sample 11.
        add(static_cast<std::int64_t>(t), (1.0 - phi) * gain);
        add(static_cast<std::int64_t>(t) + 1, phi * gain);
        return;
    }
    const double h = width / 2.0;
    const auto first = static_cast<std::int64_t>(std::ceil(pos - h));
    const auto last = static_cast<std::int64_t>(std::floor(pos + h));
    // The raised cosine falls to zero at pos - h and pos + h. Dividing by the sum makes the
    // samples add up to gain wherever pos lies between samples: width 4 at position 10 gives 0.25,
    // 0.5 and 0.25 of the gain on samples 9 to 11.
    auto shape = [&](std::int64_t i) { return 0.5 + 0.5 * std::cos(std::numbers::pi * (static_cast<double>(i) - pos) / h); };
    double sum = 0.0;
    for (std::int64_t i = first; i <= last; ++i) sum += shape(i);
    if (!(sum > 0.0)) return;
    for (std::int64_t i = first; i <= last; ++i) add(i, gain * shape(i) / sum);
}

std::vector<double> synthesizeRoomIr(double rate, double size) {
    if (!(rate > 0.0)) rate = 48000.0;
    // NaN is tested first because std::clamp would let it through.
    const double s = std::isnan(size) ? 0.0 : std::clamp(size, 0.0, 1.0);

    const double length = 3.0 + 13.0 * s;
    const double width = (0.78 - 0.08 * s) * length;
    const double height = 2.4 + 3.6 * s;
    const double t60 = 0.18 + 0.72 * s;
    const Point source{0.22 * length, 0.42 * width, 0.45};
    const Point mic{0.22 * length + std::min(0.3 * length + 1.2, 0.45 * length), 0.58 * width, std::min(0.62 * height, 1.8)};
    const double volume = length * width * height;
    const double surface = 2.0 * (length + width) * height + 2.0 * length * width;

    // Sabine's formula solved for the mean absorption. Size 0 has about 16.85 cubic metres and
    // 39.67 square metres, which gives 0.38 and a reflection factor beta of about 0.79.
    const double absorption = std::clamp(0.161 * volume / (t60 * surface), 0.03, 0.95);
    const double beta = std::sqrt(1.0 - absorption);
    const auto n = static_cast<std::size_t>(std::ceil((t60 + 0.03) * rate));
    std::vector<double> ir(n + 1, 0.0);
    const double d0 = distance(source, mic);

    double earlyEnergy = 0.0;
    for (int i = -3; i <= 3; ++i) {
        for (int j = -3; j <= 3; ++j) {
            for (int k = -3; k <= 3; ++k) {
                const int order = std::abs(i) + std::abs(j) + std::abs(k);
                if (order > 3) continue;
                const Point img{image(i, length, 0.22 * length), image(j, width, 0.42 * width), image(k, height, 0.45)};
                const double d = std::max(distance(img, mic), 0.3);
                // Delays count from the direct sound, so the response starts at sample 0 without
                // the travel time from source to mic.
                const double delay = std::max((d - d0) / kSpeedOfSound * rate, 0.0);
                if (delay >= static_cast<double>(n) - 1.0) continue;
                // Each wall hit costs one factor of beta, and amplitude falls with 1 / d; the 0.3
                // m floor on d bounds that gain.
                const double gain = std::pow(beta, order) / d;
                if (order == 0) {
                    addPulse(ir, delay, gain, 0.0);
                } else {
                    // Later orders are smeared wider: at 48000 Hz the pulse is 3.4 samples wide
                    // for order 1 and 8.2 for order 3.
                    addPulse(ir, delay, gain, 1.0 + order * 5e-5 * rate);
                    earlyEnergy += gain * gain;
                }
            }
        }
    }

    const double tailTarget = 307.7870113881194 * t60 / volume;
    // The tail supplies what the reflections lack, but at least a quarter of the target, so strong
    // reflections can't remove it or make the square root below fail.
    const double tailEnergy = std::max(tailTarget - earlyEnergy, 0.25 * tailTarget);
    // The tail begins after the mean time between wall hits, 4V / (cS), at most 80 ms. Size 0
    // gives about 5 ms, sample 237 at 48000 Hz.
    const std::size_t tailStart = std::min(
        static_cast<std::size_t>(std::floor(std::min(4.0 * volume / (kSpeedOfSound * surface), 0.08) * rate)), n);

    std::vector<double> tail(n + 1, 0.0);
    const double kappa = 6.907755 / t60;  // amplitude -60 dB over T60
    const double m = std::exp(-2.0 * std::numbers::pi * 2000.0 / rate);
    // A fixed seed makes the noise repeatable; the unsigned arithmetic below wraps modulo 2^32 by
    // definition.
    std::uint32_t g = 0x9E3779B9u;
    double lp = 0.0, sum = 0.0;
    const std::size_t fade = (n + 1) / 6;
    for (std::size_t i = tailStart; i <= n; ++i) {
        g = g * 1664525u + 1013904223u;
        // The upper 24 bits become a value from -1 to just below 1. The low bits of such a
        // generator repeat after short periods and are discarded.
        const double x = static_cast<double>(g >> 8) / 8388608.0 - 1.0;
        // One-pole low-pass at 2 kHz; x - lp is the complementary high band.
        lp = (1.0 - m) * x + m * lp;
        const double t = static_cast<double>(i) / rate;
        // Rises from 0 to 1 in 12 ms and is applied squared, so the tail enters without a step.
        const double ramp = std::min(static_cast<double>(i - tailStart) * 83.33333333333333 / rate, 1.0);
        // The band above about 2 kHz decays twice as fast as the low band.
        double y = (std::exp(-2.0 * kappa * t) * (x - lp) * 0.5 + std::exp(-kappa * t) * lp * 1.6) * ramp * ramp;
        // Fades the last sixth down to 0 on the final sample. If fade is 0 the condition never
        // holds, so nothing is divided by it.
        if (i + fade >= n + 1) {
            y *= 0.5 + 0.5 * std::cos(std::numbers::pi * static_cast<double>(i - (n + 1 - fade) + 1) / static_cast<double>(fade));
        }
        tail[i] = y;
        sum += y * y;
    }
    if (sum > 0.0) {
        const double scale = std::sqrt(tailEnergy / sum);
        for (std::size_t i = 0; i <= n; ++i) ir[i] += scale * tail[i];
    }

    double energy = 0.0;
    for (double v : ir) energy += v * v;
    if (energy > 0.0) {
        const double scale = 1.0 / std::sqrt(energy);
        for (double& v : ir) v *= scale;
    }
    return ir;
}

}  // namespace vesh::dsp
