#pragma once

#include <cstdint>

namespace OlvarenVesh {

class OlvarenVeshProcessor;

// Times one process call: made first, so that its end (also while an
// exception passes) measures the whole call and updates the CPU meter.
class ProcessMeter {
public:
    ProcessMeter(OlvarenVeshProcessor& processor, std::int32_t samples);
    ~ProcessMeter();
    ProcessMeter(const ProcessMeter&) = delete;
    ProcessMeter& operator=(const ProcessMeter&) = delete;

private:
    OlvarenVeshProcessor& processor_;
    std::int64_t start_;
    std::int32_t samples_;
};

}  // namespace OlvarenVesh
