#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/bridge/biquad_section.h"
#include "engine/bridge/bridge_plan.h"
#include "engine/bridge/rate_bridge.h"

namespace vesh {

// Runs an owner's network on a host stream as a BridgePlan says: in passes of
// plan().chunk host samples, through a RateBridge when the rates differ, with
// the anti-alias filter after the network on the inner side.
//
// Threads: prepare() and passThroughOnly() run where the owner prepares;
// restart() and run() run on the audio thread and allocate nothing.
class BridgedRunner {
public:
    // Builds the bridge and measures its delay. Throws what they throw
    // (std::runtime_error, std::bad_alloc); the owner then calls
    // passThroughOnly().
    void prepare(const BridgePlan& plan);
    // Drops the bridge: run() passes its input through.
    void passThroughOnly();
    // Fresh bridge and filter state, as prepare() left them.
    void restart();

    const BridgePlan& plan() const { return plan_; }
    bool bridged() const { return bridge_ != nullptr; }
    // Delay of the bridge in host samples; 0 without one.
    int latency() const { return bridge_ ? latency_ : 0; }
    const BiquadSection* filter() const { return filter_; }
    const RateBridge* bridge() const { return bridge_.get(); }

    // n host samples into out. input(j) gives host sample j (read before out[j]
    // is written, so the two may share a buffer), inner(in, out, k) runs the
    // network on k inner samples (not at all when passing through), and
    // finish(out, c) sees each pass's c host samples once they are written.
    template <class Input, class Inner, class Finish>
    void run(float* out, int n, Input&& input, Inner&& inner, Finish&& finish);

private:
    BridgePlan plan_;
    int latency_ = 0;
    BiquadSection filter_[kAntiAliasSections];
    std::vector<float> scratch_;
    std::unique_ptr<RateBridge> bridge_;
};

template <class Input, class Inner, class Finish>
void BridgedRunner::run(float* out, int n, Input&& input, Inner&& inner, Finish&& finish) {
    for (int done = 0; done < n;) {
        const int c = std::min(n - done, plan_.chunk);
        float* dst = out + done;
        if (plan_.passThrough) {
            for (int j = 0; j < c; ++j) dst[j] = input(done + j);
        } else {
            float* scratch = scratch_.data();
            for (int j = 0; j < c; ++j) scratch[j] = input(done + j);
            if (bridge_) {
                float* inputs[1] = {scratch};
                float* outputs[1] = {dst};
                bridge_->process(inputs, outputs, c, [&](float** from, float** to, int k) {
                    inner(from[0], to[0], k);
                    if (plan_.filterOn) applyAntiAliasFilter(filter_, to[0], k);
                });
            } else {
                inner(scratch, dst, c);
            }
        }
        finish(dst, c);
        done += c;
    }
}

}  // namespace vesh
