#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "dsp/pedals/clamp_unit.h"
#include "dsp/pedals/effect.h"
#include "dsp/pedals/param_info.h"
#include "dsp/pedals/pedal.h"
#include "dsp/support/denormal_guard.h"

namespace vesh::dsp {

// Two independent instances of one mono pedal, one per channel, with the
// parameters kept as clamped normalised values so that prepare and reset can
// apply them again to freshly built pedals.
template <class T>
class PedalEffect final : public Effect {
    static_assert(std::is_base_of_v<PedalBase, T>, "a pedal effect runs a PedalBase");

public:
    // The descriptor table outlives the effect (the tables are static).
    PedalEffect(const char* effectId, const char* name, const ParamInfo* table, int count)
        : id_(effectId), displayName_(name), params_(table), numParams_(count > 0 ? count : 0) {
        values_.reserve(static_cast<std::size_t>(numParams_));
        for (int i = 0; i < numParams_; ++i) values_.push_back(params_[i].defaultValue);
        prepare(48000.0, 512);
    }

    const char* id() const override { return id_; }
    const char* displayName() const override { return displayName_; }

    void prepare(double rate, int /*maxBlock*/) override {
        sampleRate_ = rate;
        prepareChannel(left_);
        prepareChannel(right_);
    }

    void reset() override {
        const bool bypass = left_.isBypassed();
        left_ = T{};
        right_ = T{};
        prepare(sampleRate_, 0);
        // The new pedals have not started, so the state is taken at once.
        left_.setBypass(bypass);
        right_.setBypass(bypass);
    }

    int numParams() const override { return numParams_; }

    const ParamInfo& paramInfo(int index) const override {
        static const ParamInfo kNone{};
        if (numParams_ == 0) return kNone;
        if (index < 0) index = 0;
        if (index > numParams_ - 1) index = numParams_ - 1;
        return params_[index];
    }

    void setParam(int index, float value) override {
        if (index < 0 || index >= numParams_) return;
        const float v = clampUnit(value);
        values_[static_cast<std::size_t>(index)] = v;
        left_.setParam(index, v);
        right_.setParam(index, v);
    }

    float getParam(int index) const override {
        if (index < 0 || index >= numParams_) return 0.0f;
        return values_[static_cast<std::size_t>(index)];
    }

    void setBypass(bool b) override {
        left_.setBypass(b);
        right_.setBypass(b);
    }

    bool isBypassed() const override { return left_.isBypassed(); }

    void setTempo(double bpm) override {
        tempoBpm_ = bpm;
        left_.setTempo(bpm);
        right_.setTempo(bpm);
    }

    void process(float* left, float* right, int n) override {
        DenormalGuard guard;
        // An asleep pedal passes its input: the block is left as it is.
        if (left != nullptr && !left_.asleep()) {
            for (int i = 0; i < n; ++i) left[i] = static_cast<float>(left_.processSample(static_cast<double>(left[i])));
        }
        // With right null the right pedal stands still until it is given audio.
        if (right != nullptr && !right_.asleep()) {
            for (int i = 0; i < n; ++i) right[i] = static_cast<float>(right_.processSample(static_cast<double>(right[i])));
        }
    }

    // The channel pedals, for tests and benchmarks that look inside.
    const T& leftPedal() const { return left_; }
    const T& rightPedal() const { return right_; }

private:
    void prepareChannel(T& pedal) {
        for (int i = 0; i < numParams_; ++i) pedal.setParam(i, values_[static_cast<std::size_t>(i)]);
        pedal.prepare(sampleRate_);
        pedal.setTempo(tempoBpm_);
    }

    const char* id_;
    const char* displayName_;
    const ParamInfo* params_;
    std::int32_t numParams_;
    std::vector<float> values_;
    double sampleRate_ = 48000.0;
    double tempoBpm_ = 120.0;
    T left_{};
    T right_{};
};

}  // namespace vesh::dsp
