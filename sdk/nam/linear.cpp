#include "sdk/nam/linear.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <Eigen/Dense>

namespace nam::linear {

Linear::Linear(int receptiveField, bool bias, const std::vector<float>& weights, double expectedSampleRate)
    : DSP(1, 1, expectedSampleRate) {
    if (receptiveField < 1)
        throw std::runtime_error("Linear: receptive_field must be at least 1 (got " + std::to_string(receptiveField) + ")");
    const size_t expected = static_cast<size_t>(receptiveField) + (bias ? 1 : 0);
    if (weights.size() != expected)
        throw std::runtime_error("Linear: weight count mismatch: model expects " + std::to_string(expected) +
                                 " weights, file has " + std::to_string(weights.size()));
    taps_.resize(static_cast<size_t>(receptiveField));
    for (int i = 0; i < receptiveField; ++i) taps_[static_cast<size_t>(i)] = weights[static_cast<size_t>(receptiveField - 1 - i)];
    bias_ = bias ? weights[static_cast<size_t>(receptiveField)] : 0.0f;
    setMaxBufferSize(kDefaultMaxBlock);
}

void Linear::setMaxBufferSize(int maxBlock) {
    DSP::setMaxBufferSize(maxBlock);
    history_.assign(taps_.size() - 1 + static_cast<size_t>(maxBufferSize()), 0.0f);
}

void Linear::processBlock(float** input, float** output, int numFrames) {
    const size_t past = taps_.size() - 1;
    float* buf = history_.data();
    std::copy(input[0], input[0] + numFrames, buf + past);
    const auto taps = Eigen::Map<const Eigen::VectorXf>(taps_.data(), static_cast<Eigen::Index>(taps_.size()));
    for (int i = 0; i < numFrames; ++i) {
        const auto window = Eigen::Map<const Eigen::VectorXf>(buf + i, static_cast<Eigen::Index>(taps_.size()));
        output[0][i] = bias_ + taps.dot(window);
    }
    // Keep the last receptiveField - 1 inputs in front of the next block.
    std::copy(buf + numFrames, buf + numFrames + past, buf);
}

std::unique_ptr<DSP> LinearConfig::create(std::vector<float> weights, double sampleRate) {
    return std::make_unique<Linear>(receptiveField, bias, weights, sampleRate);
}

std::unique_ptr<ModelConfig> createConfig(const nlohmann::json& config, double) {
    if (!config.is_object()) throw std::runtime_error("Linear: config must be an object");
    auto c = std::make_unique<LinearConfig>();
    c->receptiveField = config.at("receptive_field").get<int>();
    c->bias = config.at("bias").get<bool>();
    if (c->receptiveField < 1)
        throw std::runtime_error("Linear: receptive_field must be at least 1 (got " + std::to_string(c->receptiveField) + ")");
    return c;
}

}  // namespace nam::linear
