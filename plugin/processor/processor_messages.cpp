/*
 * Hands out copies of the file records and chain order kept under chainStateMutex, and passes two
 * things outward: the capture calibration to the chain and the tuner feed key to the controller.
 * The getters copy while the lock is held, so a caller keeps a value that later writes cannot
 * change. applyCaptureSettings and sendTunerFeed run when notify receives the matching message.
 */
#include "plugin/processor/processor_messages.h"

#include <algorithm>

#include "plugin/core/json_number.h"
#include "plugin/core/settings_store.h"
#include "plugin/processor/olvaren_vesh_processor.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::string OlvarenVeshProcessor::userIrPath(int32 slot) const {
    if (slot < 0 || slot >= kUserIrSlots) return {};
    std::lock_guard<std::mutex> lock(chainStateMutex);
    return userIrPaths[static_cast<std::size_t>(slot)];
}

FileRef OlvarenVeshProcessor::userIrRecord(int32 slot) const {
    if (slot < 0 || slot >= kUserIrSlots) return {};
    std::lock_guard<std::mutex> lock(chainStateMutex);
    return userIrRecords[static_cast<std::size_t>(slot)];
}

FileRef OlvarenVeshProcessor::chainSlotRecord(int32 slot) const {
    if (slot < 0 || slot >= kChainSlots) return {};
    std::lock_guard<std::mutex> lock(chainStateMutex);
    return chainSlotRecords[static_cast<std::size_t>(slot)];
}

std::vector<OlvarenVeshProcessor::int32> OlvarenVeshProcessor::chainSlotOrder() const {
    std::lock_guard<std::mutex> lock(chainStateMutex);
    return chainOrder;
}

void OlvarenVeshProcessor::applyCaptureSettings() {
    constexpr double kDefaultDbu = 12.2;
    double input = kDefaultDbu;
    double output = kDefaultDbu;
    const nlohmann::json settings = readSettings();
    const auto captures = settings.find("captures");
    if (captures != settings.end() && captures->is_object()) {
        // The fallback is the current value, so a setting without a usable number stays at 12.2; a
        // stored 55 is clamped to 40.
        input = std::clamp(jsonNumberOr(*captures, "input_dbu", input), -20.0, 40.0);
        output = std::clamp(jsonNumberOr(*captures, "output_dbu", output), -20.0, 40.0);
    }
    if (chain) chain->setCalibration(static_cast<float>(input), static_cast<float>(output));
}

void OlvarenVeshProcessor::sendTunerFeed() {
    if (feedKey == 0) return;
    // allocateMessage returns a reference that is ours to release; owned() takes it over without
    // adding another, so the early returns below release it too.
    IPtr<IMessage> message = owned(allocateMessage());
    if (!message) return;
    message->setMessageID(kTunerFeedMessage);
    IAttributeList* attributes = message->getAttributes();
    if (!attributes) return;
    attributes->setInt(kTunerFeedKeyAttribute, static_cast<int64>(feedKey));
    sendMessage(message);
}

}  // namespace OlvarenVesh
