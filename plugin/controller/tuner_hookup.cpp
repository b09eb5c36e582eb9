/*
 * Connects the controller's tuner to a feed that is found by key in a registry. The key comes from
 * the processor through takeFeedKey, ensureTunerFeed turns it into the feed and keeps it, and
 * setTunerActive then raises the feed's flags and starts the analyser on it. Reference and mute
 * live in the settings file, with copies in the members; the feed carries only the mute. stopTuner
 * ends the analysis and lowers both flags.
 */
#include <algorithm>
#include <cmath>

#include "plugin/chain/tuner/tuner_feed_registry.h"
#include "plugin/controller/controller_tuner.h"
#include "plugin/controller/interfaces/processor_link.h"
#include "plugin/core/settings_store.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Without attributes or an "id" the earlier key stays. Key 0 means that none has arrived.
void ControllerTuner::takeFeedKey(IAttributeList* attributes) {
    int64 key = 0;
    if (attributes && attributes->getInt("id", key) == kResultOk) tunerFeedId = key;
}

bool ControllerTuner::ensureTunerFeed() {
    if (!tunerFeed && tunerFeedId == 0) {
        // The processor answers with its key, at once when it lives in this
        // process; a host that queues messages delivers it later.
        IPtr<IMessage> message = link_.newMessage();
        if (message) {
            message->setMessageID("VeshTunerHello");
            link_.sendToProcessor(message);
        }
    }
    // Sending the hello may already have led to takeFeedKey, so the key is tested afresh below. If
    // it is still 0, this call fails and a later one can succeed.
    if (tunerFeed) return true;
    if (tunerFeedId != 0) tunerFeed = findTunerFeed(static_cast<TunerFeedKey>(tunerFeedId));
    return tunerFeed != nullptr;
}

bool ControllerTuner::setTunerActive(bool on) {
    if (!on) {
        stopTuner();
        return true;
    }
    // Without a feed nothing has changed yet, so the caller can simply try again once the key is
    // there.
    if (!ensureTunerFeed()) return false;
    const TunerSettings settings = readTunerSettings(settingsFilePath());
    tunerReferenceHz = settings.referenceHz;
    tunerMute = settings.mute;
    tunerFeed->mute.store(tunerMute, std::memory_order_relaxed);
    tunerFeed->listening.store(true, std::memory_order_relaxed);
    // Activating twice rereads the settings and sets the flags again, but must not start a running
    // analyser a second time.
    if (!tunerAnalyser.isRunning()) tunerAnalyser.start(tunerFeed);
    tunerActive = true;
    return true;
}

void ControllerTuner::setTunerSettings(const TunerSettings& settings) {
    const double reference = settings.referenceHz;
    // NaN needs its own case because std::clamp compares, and each comparison with NaN is false,
    // so it would come out unchanged.
    tunerReferenceHz = std::isnan(reference)
                           ? TunerSettings::kLowestReference
                           : std::clamp(reference, TunerSettings::kLowestReference, TunerSettings::kHighestReference);
    tunerMute = settings.mute;
    TunerSettings stored;
    stored.referenceHz = tunerReferenceHz;
    stored.mute = tunerMute;
    writeTunerSettings(stored);
    // With the tuner off, only the members and the file change; raising the feed's mute then would
    // silence a tuner nobody has open.
    if (tunerActive && tunerFeed) {
        tunerFeed->mute.store(tunerMute, std::memory_order_relaxed);
        tunerFeed->listening.store(true, std::memory_order_relaxed);
    }
}

TunerSettings ControllerTuner::tunerSettings() {
    const TunerSettings settings = readTunerSettings(settingsFilePath());
    tunerReferenceHz = settings.referenceHz;
    tunerMute = settings.mute;
    return settings;
}

// The feed pointer is kept, so the next activation needs no new lookup. Clearing the mute matters
// as much as ending the listening: otherwise the feed would stay muted after the tuner is closed.
void ControllerTuner::stopTuner() {
    tunerAnalyser.stop();
    if (tunerFeed) {
        tunerFeed->listening.store(false, std::memory_order_relaxed);
        tunerFeed->mute.store(false, std::memory_order_relaxed);
    }
    tunerActive = false;
}

}  // namespace OlvarenVesh
