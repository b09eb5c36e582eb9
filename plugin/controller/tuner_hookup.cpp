#include <algorithm>
#include <cmath>
#include <cstring>

#include "plugin/chain/tuner/tuner_feed_registry.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/core/settings_store.h"
#include "plugin/core/vst_boundary.h"
#include "plugin/processor/processor_messages.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

bool OlvarenVeshController::ensureTunerFeed() {
    if (!tunerFeed && tunerFeedId == 0) {
        // The processor answers with its key, at once when it lives in this
        // process; a host that queues messages delivers it later.
        IPtr<IMessage> message = owned(allocateMessage());
        if (message) {
            message->setMessageID("VeshTunerHello");
            sendMessage(message);
        }
    }
    if (tunerFeed) return true;
    if (tunerFeedId != 0) tunerFeed = findTunerFeed(static_cast<TunerFeedKey>(tunerFeedId));
    return tunerFeed != nullptr;
}

bool OlvarenVeshController::setTunerActive(bool on) {
    if (!on) {
        stopTuner();
        return true;
    }
    if (!ensureTunerFeed()) return false;
    const TunerSettings settings = readTunerSettings(settingsFilePath());
    tunerReferenceHz = settings.referenceHz;
    tunerMute = settings.mute;
    tunerFeed->mute.store(tunerMute, std::memory_order_relaxed);
    tunerFeed->listening.store(true, std::memory_order_relaxed);
    if (!tunerAnalyser.isRunning()) tunerAnalyser.start(tunerFeed);
    tunerActive = true;
    return true;
}

void OlvarenVeshController::setTunerSettings(const TunerSettings& settings) {
    const double reference = settings.referenceHz;
    tunerReferenceHz = std::isnan(reference)
                           ? TunerSettings::kLowestReference
                           : std::clamp(reference, TunerSettings::kLowestReference, TunerSettings::kHighestReference);
    tunerMute = settings.mute;
    TunerSettings stored;
    stored.referenceHz = tunerReferenceHz;
    stored.mute = tunerMute;
    writeTunerSettings(stored);
    if (tunerActive && tunerFeed) {
        tunerFeed->mute.store(tunerMute, std::memory_order_relaxed);
        tunerFeed->listening.store(true, std::memory_order_relaxed);
    }
}

TunerSettings OlvarenVeshController::tunerSettings() {
    const TunerSettings settings = readTunerSettings(settingsFilePath());
    tunerReferenceHz = settings.referenceHz;
    tunerMute = settings.mute;
    return settings;
}

void OlvarenVeshController::stopTuner() {
    tunerAnalyser.stop();
    if (tunerFeed) {
        tunerFeed->listening.store(false, std::memory_order_relaxed);
        tunerFeed->mute.store(false, std::memory_order_relaxed);
    }
    tunerActive = false;
}

}  // namespace OlvarenVesh
