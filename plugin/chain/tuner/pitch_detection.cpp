/*
 * Estimates the pitch of the newest samples and turns a frequency into a note name with its
 * deviation in cents. Detection tries up to three stages with ever longer windows. Each stage
 * checks the level, thins out the signal, finds a coarse period in it and then refines that period
 * on the samples at full rate. The first stage whose result lies in its accepted range ends the
 * search; a lower result is kept in case no later stage does better. All windows end at the newest
 * sample.
 */
#include "plugin/chain/tuner/pitch_detection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OlvarenVesh {
namespace {

constexpr double kGateDb = -70.0;
constexpr double kThreshold = 0.15;
constexpr double kRejectAbove = 0.35;
constexpr double kLowestHz = 8.0;
constexpr double kHighestHz = 2600.0;

struct Stage {
    int factor;
    double lowestHz;
    double acceptedFromHz;
};

// Short windows first: stage 1 is trusted only from 140 Hz, stage 2 from
// 60 Hz, stage 3 for anything.
void stagesFor(double rate, Stage (&stages)[3]) {
    // At 48000 Hz the factors are 2, 4 and 32, so the stages search at 24000, 12000 and 1500 Hz.
    stages[0] = {std::max(static_cast<int>(std::floor(rate / 20800.0)), 1), 70.0, 140.0};
    stages[1] = {std::max(static_cast<int>(std::lround(rate / 12000.0)), 1), 30.0, 60.0};
    stages[2] = {std::max(static_cast<int>(std::lround(rate / 1500.0)), 1), 8.0, 0.0};
}

// Squared differences of s (from start) against itself shifted by tau.
double difference(const std::vector<double>& x, std::size_t start, int tau, int window) {
    double sum = 0.0;
    for (int j = 0; j < window; ++j) {
        const double e = x[start + static_cast<std::size_t>(j)] - x[start + static_cast<std::size_t>(j + tau)];
        sum += e * e;
    }
    return sum;
}

// Fits a parabola through the lag and its two neighbours and returns its lowest point; d starts at
// lag offset. Values 4, 1, 2 give q = 4 and a shift of 0.5 * 2 / 4 = 0.25. Without an upward curve
// the whole lag is returned. The caller must have filled both neighbours.
double parabolicLag(const std::vector<double>& d, int tau, int offset) {
    const double a = d[static_cast<std::size_t>(tau - 1 - offset)];
    const double b = d[static_cast<std::size_t>(tau - offset)];
    const double c = d[static_cast<std::size_t>(tau + 1 - offset)];
    const double q = a - 2.0 * b + c;
    if (q > 0.0) return tau + std::clamp(0.5 * (a - c) / q, -1.0, 1.0);
    return tau;
}

}  // namespace

// Low-pass filters and keeps one sample in factor, so that content above the new Nyquist frequency
// does not fold into the search range. The filter is a windowed sinc with its cutoff at 0.4 of the
// new rate. Input shorter than one filter length gives an empty result.
std::vector<double> decimate(const std::vector<double>& x, std::size_t count, int factor) {
    const std::size_t used = std::min(count, x.size());
    const std::size_t begin = x.size() - used;
    if (factor <= 1) return std::vector<double>(x.begin() + static_cast<std::ptrdiff_t>(begin), x.end());

    const int g = factor;
    const int taps = 8 * g + 1;
    std::vector<double> h(static_cast<std::size_t>(taps));
    double total = 0.0;
    for (int i = 0; i < taps; ++i) {
        const double e = i - 4.0 * g;
        const double ideal = e == 0.0 ? 0.8 / g : std::sin(0.8 * std::numbers::pi * e / g) / (std::numbers::pi * e);
        const double phase = 2.0 * std::numbers::pi * i / (8.0 * g);
        const double window = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
        h[static_cast<std::size_t>(i)] = ideal * window;
        total += h[static_cast<std::size_t>(i)];
    }
    // Scales the taps to a sum of 1, so a constant signal keeps its value.
    for (double& tap : h) tap /= total;
    if (static_cast<std::size_t>(8 * g) >= used) return {};

    // Centres step back by g from the newest one with a whole window.
    const long n = static_cast<long>(used);
    const long half = 4L * g;
    // Counting back from the newest centre drops any leftover at the old end. With g = 2 and 20
    // samples, half is 8, the newest centre is 11 and the oldest is 9, giving two outputs.
    long oldest = n - 1 - half;
    while (oldest - g >= half) oldest -= g;
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>((n - 1 - half - oldest) / g + 1));
    for (long centre = oldest; centre <= n - 1 - half; centre += g) {
        double acc = 0.0;
        for (int i = 0; i < taps; ++i) acc += h[static_cast<std::size_t>(i)] * x[begin + static_cast<std::size_t>(centre - half + i)];
        out.push_back(acc);
    }
    return out;
}

// Compares the signal with itself at growing lags and divides each difference by the mean over all
// lags so far, so values near 0 mean a good match whatever the level. Input that is too short or
// has an invalid lag range returns the result as constructed.
PeriodResult findPeriod(const std::vector<double>& x, int shortest, int longest, int window, double threshold) {
    PeriodResult result;
    const int m = shortest;
    const int M = longest;
    if (!(1 < m && m < M) || window < 1) return result;
    const std::size_t needed = static_cast<std::size_t>(M) + static_cast<std::size_t>(window) + 2;
    if (x.size() < needed) return result;
    const std::size_t start = x.size() - needed;

    std::vector<double> d(static_cast<std::size_t>(M) + 2, 0.0);  // index = lag
    std::vector<double> normalised(static_cast<std::size_t>(M) + 2, 1.0);
    double total = 0.0;
    // Starts at lag 1, below the shortest period allowed, because the running mean needs those
    // lags; goes one past the longest so that parabolicLag has a neighbour there.
    for (int tau = 1; tau <= M + 1; ++tau) {
        d[static_cast<std::size_t>(tau)] = difference(x, start, tau, window);
        total += d[static_cast<std::size_t>(tau)];
        normalised[static_cast<std::size_t>(tau)] = total > 0.0 ? tau * d[static_cast<std::size_t>(tau)] / total : 1.0;
    }

    int tau = -1;
    // Takes the first dip below the threshold and follows it to its bottom. The deepest dip could
    // be a multiple of the period, which matches just as well and would read as a lower note.
    for (int t = m; t <= M; ++t) {
        if (normalised[static_cast<std::size_t>(t)] < threshold) {
            tau = t;
            while (tau + 1 <= M && normalised[static_cast<std::size_t>(tau + 1)] < normalised[static_cast<std::size_t>(tau)]) ++tau;
            break;
        }
    }
    if (tau < 0) {
        tau = m;
        for (int t = m + 1; t <= M; ++t)
            if (normalised[static_cast<std::size_t>(t)] < normalised[static_cast<std::size_t>(tau)]) tau = t;
        // With no clear dip the lowest value is accepted only under the looser limit and not at
        // either end of the range, where the curve may still be falling beyond it.
        if (normalised[static_cast<std::size_t>(tau)] >= kRejectAbove || tau == m || tau == M) {
            result.difference = normalised[static_cast<std::size_t>(tau)];
            return result;
        }
    }
    result.found = true;
    result.period = parabolicLag(d, tau, 0);
    result.difference = normalised[static_cast<std::size_t>(tau)];
    return result;
}

// Searches the whole lags around a guess and interpolates the best one; -1 means the guess or the
// data is unusable. A guess of 100.4 with radius 2 tries lags 98 to 103 and also computes 97 and
// 104 for the interpolation.
double refinePeriod(const std::vector<double>& x, std::size_t count, double guess, int radius, int window) {
    if (!std::isfinite(guess)) return -1.0;
    const long lo = std::max(static_cast<long>(std::floor(guess)) - radius, 2L);
    const long hi = static_cast<long>(std::ceil(guess)) + radius;
    const long span = static_cast<long>(window) + hi + 2;
    if (window < 8 || static_cast<long>(count) < span || static_cast<long>(x.size()) < span) return -1.0;
    const std::size_t start = x.size() - static_cast<std::size_t>(span);

    // d[i] holds the lag lo - 1 + i.
    std::vector<double> d(static_cast<std::size_t>(hi - lo + 3));
    for (long tau = lo - 1; tau <= hi + 1; ++tau)
        d[static_cast<std::size_t>(tau - lo + 1)] = difference(x, start, static_cast<int>(tau), window);
    long best = lo;
    for (long tau = lo + 1; tau <= hi; ++tau)
        if (d[static_cast<std::size_t>(tau - lo + 1)] < d[static_cast<std::size_t>(best - lo + 1)]) best = tau;
    return parabolicLag(d, static_cast<int>(best), static_cast<int>(lo - 1));
}

TunerReading detectPitch(const float* samples, int count, double sampleRate) {
    TunerReading nothing;
    if (!samples || count < 1 || !(sampleRate > 0.0)) return nothing;
    const double r = sampleRate;
    const std::vector<double> all(samples, samples + count);

    Stage stages[3];
    stagesFor(r, stages);
    bool haveCandidate = false;
    TunerReading candidate;
    for (const Stage& stage : stages) {
        const int g = stage.factor;
        const double f = r / g;
        // D and m are the longest and shortest lag at the reduced rate. At 24000 Hz the first
        // stage gets 343 and 9, and E becomes 2 * (3 * 343 + 18) = 2094 samples, about 44 ms at
        // 48000 Hz. The 18 covers the filter's length and the spare samples findPeriod needs.
        const int D = static_cast<int>(std::ceil(f / stage.lowestHz));
        const int m = std::max(static_cast<int>(std::floor(f / std::min(0.45 * f, kHighestHz))), 2);
        const long E = static_cast<long>(g) * (3L * D + 18);
        if (static_cast<long>(count) < E) continue;

        std::vector<double> x(all.end() - E, all.end());
        double mean = 0.0;
        for (double v : x) mean += v;
        mean /= static_cast<double>(E);
        double power = 0.0;
        for (double& v : x) {
            // Removing the mean keeps a constant offset from counting as level.
            v -= mean;
            power += v * v;
        }
        const double level = 10.0 * std::log10(std::max(power / static_cast<double>(E), 1e-30));
        if (level < kGateDb) {
            // A gated stage still passes its level on, so the caller gets a figure even without a
            // pitch.
            nothing.level = level;
            continue;
        }

        const std::vector<double> decimated = decimate(x, x.size(), g);
        const PeriodResult found = findPeriod(decimated, m, D, 2 * D, kThreshold);
        if (!found.found) continue;
        double P = found.period * g;
        const double clarity = 1.0 - found.difference;

        // The largest window that still fits into E together with the refined lag and its search
        // radius; below half a period, refining is skipped.
        const long O = E - g - static_cast<long>(std::ceil(P)) - 6;
        if (O >= static_cast<long>(P / 2.0)) {
            const double P1 = refinePeriod(x, x.size(), P, g + 2, static_cast<int>(O));
            if (P1 > 0.0) {
                P = P1;
                const long V = std::max(static_cast<long>(std::ceil(P1)), E / 3);
                const long W = static_cast<long>((E - V - 6) / P1);
                if (W >= 2) {
                    // Measures k periods at once, so an error in the lag is divided by k. Each
                    // step at most doubles k, because the search reaches only two samples to
                    // either side and the last estimate must land within that. With W = 5, k runs
                    // 2, 4, 5. If a step fails, the last good period stands.
                    for (long k = 2;; k = std::min(2 * k, W)) {
                        const double X = refinePeriod(x, x.size(), k * P, 2, static_cast<int>(V));
                        if (!(X > 0.0)) break;
                        P = X / k;
                        if (k == W) break;
                    }
                }
            }
        }

        const double frequency = r / P;
        if (!(frequency >= kLowestHz && frequency <= kHighestHz)) continue;
        TunerReading reading{true, frequency, clarity, level, static_cast<double>(E) / r};
        // A 100 Hz result from the first stage is below its 140 Hz limit, so it is only kept while
        // the second stage, which accepts from 60 Hz, tries with a longer window.
        if (frequency >= stage.acceptedFromHz) return reading;
        candidate = reading;
        haveCandidate = true;
    }
    return haveCandidate ? candidate : nothing;
}

NoteInfo noteFromFrequency(double frequency, double reference) {
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    NoteInfo info;
    if (!(frequency > 0.0) || !(reference > 0.0)) return info;
    // Counts in MIDI note numbers, with 69 at the reference. For 446 Hz against 440 this gives
    // about 69.23: note 69, 23 cents sharp, name A, octave 4.
    const double semitones = 12.0 * std::log2(frequency / reference) + 69.0;
    if (!std::isfinite(semitones)) return info;
    info.note = static_cast<std::int32_t>(std::lround(semitones));
    info.cents = (semitones - info.note) * 100.0;
    // The second modulo keeps the index in range for negative notes: -1 becomes 11, a B.
    info.name = kNames[((info.note % 12) + 12) % 12];
    info.octave = static_cast<std::int32_t>(std::floor(info.note / 12.0)) - 1;
    return info;
}

}  // namespace OlvarenVesh
