#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/nam/dsp.h"
#include "sdk/nam/model_config.h"
#include "sdk/nam/slimmable.h"
#include "sdk/nam/wavenet_config.h"

namespace nam::slimmable_wavenet {

// A WaveNet whose layer arrays may run with fewer channels ("slimmable": {"method":
// "slice_channels_uniform", "kwargs": {"allowed_channels": [...]}}). A size s picks, per array, entry
// min(floor(s * count), count - 1) of its allowed channel counts; the slim network takes the leading
// rows and columns of every weight block. Default size: 1 (full).
class SlimmableWaveNet : public DSP, public SlimmableModel {
public:
    SlimmableWaveNet(const wavenet::WaveNetConfig& config, std::vector<std::vector<int>> allowedChannels,
                     std::vector<float> weights, double expectedSampleRate);
    ~SlimmableWaveNet() override;

    // The wrapper itself needs no warm-up; reset() prewarms the active network.
    void reset(double sampleRate, int maxBlock) override;
    void prewarm() override;
    void setPrewarmOnReset(bool on) override;
    void setSlimmableSize(double size) override;
    KernelPath kernelPath() const override { return active_->kernelPath(); }
    const std::vector<int>& currentChannels() const { return current_; }

protected:
    void processBlock(float** input, float** output, int numFrames) override;
    void setMaxBufferSize(int maxBlock) override;

private:
    void rebuild(const std::vector<int>& channels);

    wavenet::WaveNetConfig config_;
    std::vector<std::vector<int>> allowed_;
    std::vector<float> weights_;
    std::vector<int> current_;
    std::unique_ptr<DSP> active_;
    KernelPath kernels_;  // chosen when built, kept by every rebuild
};

// True when some layer array holds a "slimmable" object (throws for an unknown method).
bool isSlimmableConfig(const nlohmann::json& config);

std::unique_ptr<ModelConfig> createConfig(const nlohmann::json& config, double sampleRate);

}  // namespace nam::slimmable_wavenet
