/*
 * Turns a request into the fixed numbers a runner works with, touching no audio and keeping no
 * state. The host rate is settled first, then the pass length, and only a real rate difference
 * inside the supported range brings in the bridge, its block size and the filter.
 */
#include "engine/bridge/bridge_plan.h"

#include <algorithm>
#include <cmath>

#include "engine/bridge/bridge_delay.h"

namespace vesh {

namespace {

constexpr double kMinHostRate = 8000.0;
constexpr double kMaxHostRate = 768000.0;
// Host samples per pass; with a bridge also the bound on the inner samples of
// one pass.
constexpr int kMaxChunk = 8192;
constexpr int kMinInnerBlock = 32;
constexpr int kMaxInnerBlock = 512;

}  // namespace

BridgePlan planBridge(const BridgeRequest& request) {
    BridgePlan plan;
    const double h = std::isfinite(request.hostRate) && request.hostRate > 0.0 ? request.hostRate : 48000.0;
    const double inner = request.innerRate;
    plan.hostRate = h;
    plan.innerRate = inner;
    plan.passThrough = !(h >= kMinHostRate && h <= kMaxHostRate);
    plan.chunk = std::min(std::max(1, request.maxBlock), kMaxChunk);
    plan.bridgeBlock = plan.chunk;
    // The most inner samples one pass can need.
    double innerSamples = plan.chunk;
    if (!plan.passThrough && !request.innerFollowsHost && std::fabs(h - inner) > 0.5) {
        const double g = inner / std::floor(h);
        // Shortens the pass when the inner rate is higher, so its inner samples stay near
        // kMaxChunk: 192000 inside 48000 gives g = 4 and a limit of 2048 host samples.
        const int limit = static_cast<int>(std::trunc(kMaxChunk / std::max(g, 1.0)));
        if (plan.chunk >= limit) plan.chunk = std::max(1, limit);
        plan.bridged = true;
        plan.bridgeBlock = std::max(plan.chunk, bridgeBlockSize(inner, h));
        // Rounded up with two samples to spare: 64 host samples at g = 0.5 give 34.
        innerSamples = std::ceil(plan.chunk * g) + 2.0;
        if (h < request.filterBelow) {
            plan.filterOn = true;
            // Stays below half of either rate: host 44100 and inner 48000 give min(19845, 23520) =
            // 19845.
            plan.filterCutoff = std::min(0.45 * h, 0.49 * inner);
        }
    }
    plan.innerBlock = static_cast<int>(
        std::clamp(innerSamples, static_cast<double>(kMinInnerBlock), static_cast<double>(kMaxInnerBlock)));
    return plan;
}

}  // namespace vesh
