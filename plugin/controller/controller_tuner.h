#pragma once

#include <cstdint>
#include <memory>

#include "plugin/chain/tuner/tuner_analyser.h"
#include "plugin/chain/tuner/tuner_feed.h"
#include "plugin/chain/tuner/tuner_settings.h"

namespace Steinberg::Vst {
class IAttributeList;
}

namespace OlvarenVesh {

class ProcessorLink;

// The controller's side of the tuner: the registry key the processor sent,
// the shared feed it names, the analyser that reads it, and the reference
// and mute the page set (tuner_hookup.cpp).
class ControllerTuner {
public:
    explicit ControllerTuner(ProcessorLink& link) : link_(link) {}
    ControllerTuner(const ControllerTuner&) = delete;
    ControllerTuner& operator=(const ControllerTuner&) = delete;

    // The "id" attribute of the processor's `VeshTunerFeed` message.
    void takeFeedKey(Steinberg::Vst::IAttributeList* attributes);
    // Asks the processor for its key (`VeshTunerHello`) while there is none,
    // and takes the feed once the key came.
    bool ensureTunerFeed();
    // The feed, asked for when it is not known yet; null while the processor
    // has not answered.
    TunerFeed* linkedFeed() { return ensureTunerFeed() ? tunerFeed.get() : nullptr; }

    // Turning on reads the stored settings into the feed's mute and starts
    // the analyser; false without a feed.
    bool setTunerActive(bool on);
    bool isTunerActive() const { return tunerActive; }
    TunerReading tunerReading() const { return tunerAnalyser.reading(); }
    double tunerReference() const { return tunerReferenceHz; }
    bool isTunerMuted() const { return tunerMute; }
    // Stores the settings (the reference clamped), and sets the feed's mute
    // while the tuner is on.
    void setTunerSettings(const TunerSettings& settings);
    // Reads the stored settings, which become the current ones.
    TunerSettings tunerSettings();
    // Stops the analyser and clears the shared feed's listening and mute flags.
    void stopTuner();

    std::int64_t tunerFeedId = 0;
    std::shared_ptr<TunerFeed> tunerFeed;
    TunerAnalyser tunerAnalyser;
    double tunerReferenceHz = 440.0;
    bool tunerMute = true;
    bool tunerActive = false;

private:
    ProcessorLink& link_;
};

}  // namespace OlvarenVesh
