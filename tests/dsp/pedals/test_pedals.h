#pragma once

#include <array>

#include "dsp/pedals/param_info.h"
#include "dsp/pedals/pedal.h"

namespace vesh::test {

// A pedal whose output is the number of samples it has processed plus its
// input, so a test sees both that it runs and whether its state survived;
// clearing its state starts the count again.
// It records what the framework called, in order, without allocating.
class CountingPedal : public PedalBase {
public:
    static constexpr int kParams = 3;

    int numParams() const override { return kParams; }
    void setParam(int index, float value) override {
        if (index < 0 || index >= kParams) return;
        params[static_cast<std::size_t>(index)] = value;
        record('p');
    }
    void setTempo(double bpm) override {
        tempo = bpm;
        record('t');
    }
    void onPrepare(double rate) override {
        preparedRate = rate;
        record('r');
    }
    double processImpl(double x) override {
        ++count;
        return x + static_cast<double>(count);
    }
    void clearState() override {
        count = 0;
        record('c');
    }

    std::int32_t fadeLengthNow() const { return fadeLength; }

    std::array<float, kParams> params{};
    double preparedRate = 0.0;
    double tempo = 0.0;
    long count = 0;
    std::array<char, 32> calls{};
    int callCount = 0;

private:
    void record(char c) {
        if (callCount < static_cast<int>(calls.size())) calls[static_cast<std::size_t>(callCount++)] = c;
    }
};

inline constexpr vesh::dsp::ParamInfo kCountingParams[CountingPedal::kParams] = {
    {"first", "First", 0.25f, 0.0, 1.0, "", vesh::dsp::ParamKind::Linear, 0, nullptr},
    {"second", "Second", 0.5f, 0.0, 1.0, "", vesh::dsp::ParamKind::Linear, 0, nullptr},
    {"third", "Third", 1.0f, 0.0, 1.0, "", vesh::dsp::ParamKind::Toggle, 0, nullptr},
};

}  // namespace vesh::test
