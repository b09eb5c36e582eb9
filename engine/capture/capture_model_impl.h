#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/bridge/biquad_section.h"
#include "engine/capture/capture_model.h"
#include "engine/capture/nam_file_info.h"
#include "engine/bridge/rate_bridge.h"
#include "sdk/nam/dsp.h"

namespace vesh {

// The capture model behind the CaptureModel interface. Its sizing accessors
// exist for tests; owners only ever see the interface.
class CaptureModelImpl final : public CaptureModel {
public:
    CaptureModelImpl() = default;

    // Builds and prepares; false and one message on any failure.
    bool load(const std::string& fileText, double hostRate, int maxBlock, float slimmableSize, std::string* error);

    const NamFileInfo& info() const override { return info_; }
    double hostSampleRate() const override { return hostRate_; }
    int latencySamples() const override { return bridge_ ? latency_ : 0; }
    bool process(const float* input, float* output, int count) override;
    bool hasFaulted() const override { return faulted_; }
    void reset() override;

    double modelRate() const { return modelRate_; }
    double dspRate() const { return dspRate_; }
    int maxBlock() const { return maxBlock_; }
    int chunkSize() const { return chunkSize_; }
    int bridgeBlock() const { return bridgeBlock_; }
    int dspBlock() const { return dspBlock_; }
    bool passThrough() const { return passThrough_; }
    bool filterOn() const { return filterOn_; }
    bool bridged() const { return bridge_ != nullptr; }

private:
    // What the bridge runs at the model's rate: the network, then the
    // anti-alias filter. Holds only a pointer, so copies cost nothing.
    struct InnerDsp {
        CaptureModelImpl* model;
        void operator()(float** input, float** output, int count) const { model->runInner(input[0], output[0], count); }
    };

    void prepare(double hostRate, int maxBlock);
    void resetNetwork();
    void runNetwork(float* input, float* output, int count);
    void runInner(float* input, float* output, int count);

    NamFileInfo info_;
    std::unique_ptr<nam::DSP> dsp_;
    double modelRate_ = 48000.0;
    double dspRate_ = 48000.0;
    double hostRate_ = 48000.0;
    std::int32_t maxBlock_ = 512;
    std::int32_t chunkSize_ = 512;
    std::int32_t bridgeBlock_ = 512;
    std::int32_t dspBlock_ = 512;
    std::int32_t latency_ = 0;
    bool passThrough_ = false;
    bool filterOn_ = false;
    bool faulted_ = false;
    BiquadSection antiAlias_[kAntiAliasSections];
    std::vector<float> scratch_;
    std::unique_ptr<RateBridge> bridge_;
};

}  // namespace vesh
