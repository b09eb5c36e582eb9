#include "engine/bridge/bridge_delay.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "engine/bridge/bridge_delay_cache.h"
#include "engine/bridge/rate_bridge.h"

namespace vesh {

namespace {

constexpr double kToneRadiansPerSecond = 628.3185307179587;  // 2 * pi * 100 Hz
constexpr int kMaxMeasureChunk = 256;

}  // namespace

int bridgeBlockSize(double innerRate, double hostRate) {
    const double g = innerRate / std::floor(hostRate);
    const double need = std::max((g + 14.0) / (innerRate / hostRate), (g + 14.0) / g + 14.0);
    return static_cast<int>(std::ceil(need)) + 16;
}

int measureBridgeDelay(double innerRate, double hostRate, int blockSize) {
    RateBridge bridge(innerRate);
    bridge.reset(hostRate, blockSize);

    const int chunk = std::min(blockSize, kMaxMeasureChunk);
    const auto total = static_cast<long long>(0.25 * hostRate);
    const long long analysedFrom = total / 2;
    std::vector<float> input(static_cast<size_t>(chunk));
    std::vector<float> output(static_cast<size_t>(chunk));
    float* in = input.data();
    float* out = output.data();
    const auto identity = [](float** from, float** to, int n) { std::copy(from[0], from[0] + n, to[0]); };

    double c = 0.0;
    double s = 0.0;
    // Stops once t passes total: the last chunk is usually a partial one.
    for (long long t = 0; t < total; t += chunk) {
        const int n = static_cast<int>(std::min<long long>(total - t, chunk));
        for (int i = 0; i < n; ++i)
            input[i] = static_cast<float>(0.5 * std::sin(kToneRadiansPerSecond * static_cast<double>(t + i) / hostRate));
        bridge.process(&in, &out, n, identity);
        for (int i = 0; i < n; ++i) {
            const long long position = t + i;
            if (position < analysedFrom) continue;
            const double angle = kToneRadiansPerSecond * static_cast<double>(position) / hostRate;
            c += std::cos(angle) * output[i];
            s += std::sin(angle) * output[i];
        }
    }
    double phase = std::atan2(-c, s);
    if (phase < 0.0) phase += 2.0 * std::numbers::pi;
    double lag = phase / kToneRadiansPerSecond * hostRate;
    // The phase only knows the lag modulo one tone period (hostRate / 100
    // samples). Around inner rates below about 1500 Hz the bridge lags by
    // more than that; its own look-ahead tells how many whole periods to add.
    const double period = hostRate / 100.0;
    const double lookAhead = bridge.prepopulation() + hostRate / innerRate;
    const double periods = std::round((lookAhead - lag) / period);
    if (periods > 0.0) lag += periods * period;
    return static_cast<int>(std::lround(lag));
}

int measuredResamplerDelay(double innerRate, double hostRate, int blockSize) {
    // NaN has no place in the cache's ordering.
    if (std::isnan(innerRate) || std::isnan(hostRate)) throw std::runtime_error("cannot bridge a NaN sample rate");
    return bridgeDelayCache().lookupOrMeasure(
        innerRate, hostRate, [&] { return measureBridgeDelay(innerRate, hostRate, blockSize); });
}

int captureLatency(double modelRate, double hostRate, bool arbitraryRate) {
    if (!std::isfinite(hostRate) || hostRate < 8000.0 || hostRate > 768000.0 || arbitraryRate) return 0;
    // Below 1 Hz no bridge can be built, so the measurement could only fail.
    if (!std::isfinite(modelRate) || !(modelRate >= 1.0)) return 0;
    if (std::fabs(hostRate - modelRate) <= 0.5) return 0;
    try {
        return measuredResamplerDelay(modelRate, hostRate, std::max(bridgeBlockSize(modelRate, hostRate), 512));
    } catch (...) {
        return 0;
    }
}

}  // namespace vesh
