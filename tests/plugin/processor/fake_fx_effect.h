#pragma once

// An effect whose output is known exactly: wet = gain · input delayed by
// `latency` samples (its reported latency), and a record of what the slot
// asked of it.

#include <memory>
#include <vector>

#include "plugin/fx/fx_effect.h"

namespace vesh::test {

class FakeFxEffect : public OlvarenVesh::IFxEffect {
public:
    FakeFxEffect(int kind, int latency, float gain) : kind(kind), latency(latency), gain(gain) {}
    void prepare(double rate, int block) override {
        preparedRate = rate;
        preparedBlock = block;
        ringL.assign(static_cast<std::size_t>(latency) + 1, 0.0f);
        ringR = ringL;
    }
    void reset() override {}
    void requestReset() override { ++resetRequests; }
    bool isIdle() const override { return idle; }
    void setTempo(double bpm) override { tempo = bpm; }
    void setKnob(int knob, float value) override {
        if (knob >= 0 && knob < 6) knobs[knob] = value;
        ++knobCalls;
    }
    void process(float* left, float* right, int n) override {
        for (int i = 0; i < n; ++i) {
            left[i] = gain * delay(ringL, left[i]);
            if (right) right[i] = gain * delay(ringR, right[i]);
            pos = (pos + 1) % ringL.size();
        }
        processed += n;
    }
    int latencySamples() const override { return latency; }

    int kind;
    int latency;
    float gain;
    bool idle = true;
    int resetRequests = 0;
    int knobCalls = 0;
    long processed = 0;
    double preparedRate = 0.0;
    int preparedBlock = 0;
    double tempo = 0.0;
    float knobs[6] = {};

private:
    float delay(std::vector<float>& ring, float x) {
        ring[pos] = x;
        return ring[(pos + 1) % ring.size()];
    }
    std::vector<float> ringL, ringR;
    std::size_t pos = 0;
};

// A maker for EffectSlot::prepare that builds fakes for every kind 1..7 and
// keeps pointers to them.
struct FakeFxMaker {
    int latency = 0;
    float gain = 2.0f;
    std::vector<FakeFxEffect*> made;

    std::unique_ptr<OlvarenVesh::IFxEffect> operator()(int kind) {
        if (kind < 1 || kind > 7) return nullptr;
        auto fx = std::make_unique<FakeFxEffect>(kind, latency, gain);
        made.push_back(fx.get());
        return fx;
    }
    // The first made of a kind (slot 0's when several slots share a maker).
    FakeFxEffect* ofKind(int kind) const {
        for (FakeFxEffect* fx : made)
            if (fx->kind == kind) return fx;
        return nullptr;
    }
};

}  // namespace vesh::test
