#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace OlvarenVesh {

// The cabinet as the audio processor sees it: mono in, stereo out. Setters
// are plain stores that the audio thread may call between blocks; IR files
// load on the background worker.
class ICabStage {
public:
    virtual ~ICabStage() = default;
    virtual void prepare(double sampleRate, std::int32_t maxBlock) = 0;
    virtual void reset() = 0;
    virtual void setEnabled(bool on) = 0;
    virtual void setCabCode(std::int32_t code) = 0;
    // Position, microphone, offset, distance and preamp selectors, each 0..1.
    virtual void setMic1Selection(const float* selectors) = 0;
    // Slots 0..2; an empty path drops the slot's IR.
    virtual void setUserIrPath(std::int32_t slot, const std::string& utf8Path) = 0;
    virtual void setMic1Level(float level, bool invert) = 0;
    virtual void setMic2(bool on, std::int32_t code, const float* selectors, float level, bool invert) = 0;
    virtual void setRoom(bool on, std::int32_t type, float size, float level, float predelayMs, bool invert) = 0;
    virtual void setFilters(float lowCutHz, float highCutHz, float mix) = 0;
    virtual void processStereo(const float* mono, float* left, float* right, std::int32_t n) = 0;
    virtual std::int32_t latencySamples() const = 0;
    virtual void setOption(std::int32_t option) = 0;
};

}  // namespace OlvarenVesh
