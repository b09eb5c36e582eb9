#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/bridge/bridged_runner.h"
#include "engine/capture/capture_model.h"
#include "engine/capture/nam_file_info.h"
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
    int latencySamples() const override { return runner_.latency(); }
    bool process(const float* input, float* output, int count) override;
    bool hasFaulted() const override { return faulted_; }
    void reset() override;

    double modelRate() const { return modelRate_; }
    double dspRate() const { return dspRate_; }
    int maxBlock() const { return maxBlock_; }
    int chunkSize() const { return runner_.plan().chunk; }
    int bridgeBlock() const { return runner_.plan().bridgeBlock; }
    int dspBlock() const { return runner_.plan().innerBlock; }
    bool passThrough() const { return runner_.plan().passThrough; }
    bool filterOn() const { return runner_.plan().filterOn; }
    bool bridged() const { return runner_.bridged(); }
    const RateBridge* bridge() const { return runner_.bridge(); }

private:
    void prepare(double hostRate, int maxBlock);
    void resetNetwork();
    void runNetwork(float* input, float* output, int count);

    NamFileInfo info_;
    std::unique_ptr<nam::DSP> dsp_;
    double modelRate_ = 48000.0;
    double dspRate_ = 48000.0;
    double hostRate_ = 48000.0;
    std::int32_t maxBlock_ = 512;
    bool faulted_ = false;
    BridgedRunner runner_;
};

}  // namespace vesh
