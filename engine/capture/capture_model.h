#pragma once

#include <memory>
#include <string>

#include "engine/capture/nam_file_info.h"

namespace vesh {

// One NAM capture played at the host rate. The network runs at the rate it
// was trained at, inside a rate bridge whose measured delay is the latency.
// Prepared once, for the host rate and block of create(); an owner whose rate
// or block changes builds a new model. No operation throws.
//
// Threads: create() (which prepares) runs off the audio thread; process(),
// reset() and the accessors run on the audio thread and allocate nothing.
class CaptureModel {
public:
    virtual ~CaptureModel() = default;

    virtual const NamFileInfo& info() const = 0;
    // The host rate prepared for; 48000 when the one given was unusable.
    virtual double hostSampleRate() const = 0;
    // Delay of the bridge in host samples; 0 without a bridge.
    virtual int latencySamples() const = 0;
    // Mono, any count; input and output may be the same buffer. Non-finite
    // input plays as silence. Returns false, with silent output, once the
    // output has stopped being finite, until reset(). Real-time safe.
    virtual bool process(const float* input, float* output, int count) = 0;
    virtual bool hasFaulted() const = 0;
    // Fresh bridge (a new phase grid, pre-populated), filter and network
    // state; clears a fault. The latency stays. Allocates nothing.
    virtual void reset() = 0;

    // fileText: a whole ".nam" file. slimmableSize (0..1) picks the size of a
    // slimmable network. Returns none and one message in *error (when given)
    // on failure.
    static std::unique_ptr<CaptureModel> create(const std::string& fileText, double hostRate, int maxBlock,
                                                float slimmableSize, std::string* error);
};

}  // namespace vesh
