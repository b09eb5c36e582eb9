#pragma once

#include "plugin/chain/tuner/tuner_analyser.h"
#include "plugin/chain/tuner/tuner_settings.h"

namespace OlvarenVesh {

// The tuner of the processor's feed, as the page drives it.
class TunerControl {
public:
    // Asks the processor for its tuner feed and takes it once its key came.
    virtual bool ensureTunerFeed() = 0;
    virtual bool setTunerActive(bool on) = 0;
    virtual bool isTunerActive() const = 0;
    virtual TunerReading tunerReading() const = 0;
    // The reference and mute last read or stored.
    virtual double tunerReference() const = 0;
    virtual bool isTunerMuted() const = 0;
    // Reads the stored settings, which become the current ones.
    virtual TunerSettings tunerSettings() = 0;
    virtual void setTunerSettings(const TunerSettings& settings) = 0;

protected:
    ~TunerControl() = default;
};

}  // namespace OlvarenVesh
