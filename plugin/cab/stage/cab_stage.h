#pragma once

#include <memory>
#include <string>
#include <vector>

namespace OlvarenVesh {

// The cabinet stage as the audio processor drives it: mono in, mono or
// stereo out. Setters and processing run on the audio thread (setUserIrPath
// and setOption on the main thread); builds happen on the background worker.
class ICabStage {
public:
    virtual ~ICabStage() = default;
    // Main thread, while processing does not run. Builds the first cabinet.
    virtual void prepare(double sampleRate, int maxBlock) = 0;
    // Main thread, while processing does not run.
    virtual void reset() = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setCabCode(int code) = 0;
    // Five values: position, microphone, offset, distance, preamp.
    virtual void setMic1Selection(const float* selectors) = 0;
    // Slots 0..2: microphone 1, microphone 2, room.
    virtual void setUserIrPath(int slot, const std::string& utf8Path) = 0;
    virtual void setUserIrPath0(const std::string& utf8Path) { setUserIrPath(0, utf8Path); }
    virtual void setMic1Level(float level, bool invert) = 0;
    virtual void setMic2(bool on, int code, const float* selectors, float level, bool invert) = 0;
    virtual void setRoom(bool on, int type, float size, float level, float predelayMs, bool invert) = 0;
    virtual void setFilters(float lowCutHz, float highCutHz, float mix) = 0;
    // The IR of the current settings (channel 0 left, 1 right), built on the
    // calling thread; never call it from the audio thread.
    virtual std::vector<double> irSamples(int channel) = 0;
    // Offline processing, on the audio thread between blocks: builds now what
    // the settings ask for and the worker has not built yet, so that the next
    // block takes it up as it would take the worker's. May wait and allocate.
    virtual void completePendingWork() {}
    virtual void processMono(float* io, int n) = 0;
    // n at most the prepared maximum block; in may be outL.
    virtual void processStereo(const float* in, float* outL, float* outR, int n) = 0;
    virtual int latencySamples() const { return 0; }
    virtual void enableInputHistory(bool) {}
    // True: prefer the fast convolver engine.
    virtual void setOption(bool) {}
};

// irFolder is UTF-8 text.
std::unique_ptr<ICabStage> makeCabStage(const std::string& irFolder);

}  // namespace OlvarenVesh
