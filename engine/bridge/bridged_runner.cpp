/*
 * Sets up and tears down what run() uses on each pass: the plan, the scratch buffer, the filter
 * and the optional bridge.
 */
#include "engine/bridge/bridged_runner.h"

#include "engine/bridge/bridge_delay.h"

namespace vesh {

void BridgedRunner::prepare(const BridgePlan& plan) {
    bridge_.reset();
    plan_ = plan;
    // Until the new bridge is complete the stored plan claims neither bridge nor filter, so an
    // exception below cannot leave them switched on.
    plan_.bridged = false;
    plan_.filterOn = false;
    if (plan.bridged) {
        auto bridge = std::make_unique<RateBridge>(plan.innerRate);
        bridge->reset(plan.hostRate, plan.bridgeBlock);
        latency_ = measuredResamplerDelay(plan.innerRate, plan.hostRate, plan.bridgeBlock);
        if (plan.filterOn) designAntiAliasFilter(filter_, plan.filterCutoff, plan.innerRate);
        scratch_.assign(static_cast<size_t>(plan.chunk), 0.0f);
        // Installed only after the steps that can throw.
        bridge_ = std::move(bridge);
        plan_ = plan;
        return;
    }
    scratch_.assign(static_cast<size_t>(plan.chunk), 0.0f);
}

void BridgedRunner::passThroughOnly() {
    bridge_.reset();
    plan_.passThrough = true;
    plan_.bridged = false;
    plan_.filterOn = false;
}

void BridgedRunner::restart() {
    if (bridge_) bridge_->restart();
    // Clears only the filter's memory; its design stays.
    for (BiquadSection& s : filter_) s.s1 = s.s2 = 0.0;
}

}  // namespace vesh
