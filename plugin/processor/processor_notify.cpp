/*
 * Receives the controller's messages and applies them to the processor. notify checks the id,
 * attributes and sizes, then hands decoded data to a setter. setUserIr, setChainSlot and
 * setChainOrder update the records under chainStateMutex and call the cabinet or chain after
 * releasing it; setState goes through setUserIr and setChainOrder too. applyAmpMemory writes
 * stored knobs directly, except those of the playing channel, which it leaves in atomics.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/core/data_folders.h"
#include "plugin/core/vst_boundary.h"
#include "plugin/processor/olvaren_vesh_processor.h"
#include "plugin/processor/processor_messages.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The bytes of a binary attribute; false when it cannot be read.
bool readBytes(IAttributeList* attributes, const char* key, const void*& data, uint32& size) {
    data = nullptr;
    size = 0;
    return attributes && attributes->getBinary(key, data, size) == kResultOk;
}

std::string text(const void* data, uint32 size) {
    return data ? std::string(static_cast<const char*>(data), size) : std::string();
}

// With exceptions turned off, bad JSON comes back as a discarded value. is_object and is_array are
// false for it, so callers need no separate error test.
nlohmann::json parseJson(const std::string& s) { return nlohmann::json::parse(s, nullptr, false); }

}  // namespace

tresult PLUGIN_API OlvarenVeshProcessor::notify(IMessage* message) {
    return guardedCall([&]() -> tresult {
        if (!message) return AudioEffect::notify(message);
        const char* id = message->getMessageID();
        if (!id) return AudioEffect::notify(message);
        IAttributeList* attributes = message->getAttributes();
        const auto is = [id](const char* name) { return std::strcmp(id, name) == 0; };
        const void* data = nullptr;
        uint32 size = 0;

        if (is(kUserIrPathMessage)) {
            // A malformed message changes nothing rather than clearing the IR.
            int64 slot = 0;
            if (!attributes || attributes->getInt("slot", slot) != kResultOk) return kResultFalse;
            if (!readBytes(attributes, "path", data, size) || size > kMaxPathBytes) return kResultFalse;
            const std::string path = text(data, size);
            const void* json = nullptr;
            uint32 jsonSize = 0;
            // The "json" attribute is optional. Without it, or when it does not hold an object,
            // the path goes on alone with a null ref; one above the size limit refuses the whole
            // message.
            const bool hasJson = readBytes(attributes, "json", json, jsonSize);
            if (hasJson && jsonSize > kMaxJsonBytes) return kResultFalse;
            // Tested while still 64 bits wide: after a cast to int32, 4294967296 would pass as
            // slot 0.
            if (slot < 0 || slot >= kUserIrSlots) return kResultOk;
            if (hasJson && json && jsonSize >= 1) {
                const nlohmann::json value = parseJson(text(json, jsonSize));
                if (value.is_object()) {
                    FileRef ref = fileRefFromJson(value);
                    // The "path" attribute wins over a path inside the JSON, so the record and
                    // userIrPaths name the same file.
                    ref.path = path;
                    setUserIr(static_cast<int32>(slot), path, &ref);
                    return kResultOk;
                }
            }
            setUserIr(static_cast<int32>(slot), path, nullptr);
            return kResultOk;
        }
        if (is(kChainSlotMessage)) {
            int64 slot = 0;
            if (!attributes || attributes->getInt("slot", slot) != kResultOk) return kResultFalse;
            if (!readBytes(attributes, "json", data, size) || size > kMaxJsonBytes) return kResultFalse;
            // Stays at its defaults when the bytes are empty or do not parse to an object, and
            // setChainSlot then stores that blank record in the slot.
            FileRef ref;
            if (data && size >= 1) {
                const nlohmann::json value = parseJson(text(data, size));
                if (value.is_object()) ref = fileRefFromJson(value);
            }
            if (slot >= 0 && slot < kChainSlots) setChainSlot(static_cast<int32>(slot), ref);
            return kResultOk;
        }
        if (is(kChainOrderMessage)) {
            if (!readBytes(attributes, "json", data, size) || !data || size == 0 || size > kMaxChainOrderBytes)
                return kResultFalse;
            std::vector<int32> list;
            const nlohmann::json value = parseJson(text(data, size));
            if (value.is_array())
                for (const nlohmann::json& e : value)
                    if (e.is_number_integer()) {
                        const auto v = e.get<std::int64_t>();
                        // This range just keeps the cast to int32 exact. The two edge values, -1
                        // and kChainSlots, pass here and are dropped by setChainOrder.
                        if (v >= -1 && v <= kChainSlots) list.push_back(static_cast<int32>(v));
                    }
            setChainOrder(list);
            return kResultOk;
        }
        if (is(kCaptureSettingsMessage)) {
            applyCaptureSettings();
            return kResultOk;
        }
        if (is(kTunerHelloMessage)) {
            sendTunerFeed();
            return kResultOk;
        }
        if (is(kPresetLoadMessage)) {
            requestPresetLoadWindow();
            return kResultOk;
        }
        if (is(kMidiCurvesMessage)) {
            if (!attributes || !readBytes(attributes, "json", data, size) || size > kMaxMidiCurvesBytes)
                return kResultFalse;
            // An empty attribute stands for no curves, so the setter gets an empty JSON array
            // instead of an empty text that would not parse.
            setMidiCurves(data && size > 0 ? text(data, size) : std::string("[]"));
            return kResultOk;
        }
        if (is(kAmpMemoryMessage)) {
            if (!readBytes(attributes, "json", data, size) || !data || size > kMaxJsonBytes) return kResultFalse;
            applyAmpMemory(text(data, size));
            return kResultOk;
        }
        return AudioEffect::notify(message);
    });
}

// A given ref replaces the record, a new path without a ref gets a record made from the file, and
// an empty path blanks it. The same path without a ref matches none of these cases and keeps the
// details already recorded.
void OlvarenVeshProcessor::setUserIr(int32 slot, const std::string& path, const FileRef* ref) {
    if (slot < 0 || slot >= kUserIrSlots) return;
    const auto i = static_cast<std::size_t>(slot);
    {
        std::lock_guard<std::mutex> lock(chainStateMutex);
        FileRef& record = userIrRecords[i];
        if (ref) {
            record = *ref;
        } else if (!path.empty() && path != record.path) {
            record = makeFileRef(kLibraryIrs, pathFromUtf8(path), true);
        } else if (path.empty()) {
            record = FileRef{};
        }
        record.path = path;
        // An unchanged path ends here without calling the cabinet, although the record above may
        // have taken new details from ref.
        if (path == userIrPaths[i]) return;
        userIrPaths[i] = path;
    }
    // Called with the mutex released: a stage may call back into us.
    if (cabinet) cabinet->setUserIrPath(slot, path);
}

// Unlike setUserIr this has no test for an unchanged path, so sending the same file again calls
// loadSlot again.
void OlvarenVeshProcessor::setChainSlot(int32 slot, const FileRef& ref) {
    if (slot < 0 || slot >= kChainSlots) return;
    {
        std::lock_guard<std::mutex> lock(chainStateMutex);
        chainSlotRecords[static_cast<std::size_t>(slot)] = ref;
    }
    if (chain) chain->loadSlot(slot, ref.path, ref.sample_rate, ref.arbitrary_rate);
}

// Drops slots out of range and repeats, keeping the first place of each: with at least three
// slots, {2, 2, -1, 0} becomes {2, 0}. The chain gets the local list, so chainOrder is not read
// outside the lock.
void OlvarenVeshProcessor::setChainOrder(const std::vector<int32>& list) {
    std::vector<int32> kept;
    for (int32 v : list)
        if (v >= 0 && v < kChainSlots && std::find(kept.begin(), kept.end(), v) == kept.end()) kept.push_back(v);
    {
        std::lock_guard<std::mutex> lock(chainStateMutex);
        chainOrder = kept;
    }
    if (chain) chain->setOrder(kept.data(), static_cast<int>(kept.size()));
}

// Expects an object whose "channels" maps channel ids to knob arrays, with an optional "target"
// id. Without a parameter model the ids cannot be turned into slots, so nothing is applied.
void OlvarenVeshProcessor::applyAmpMemory(const std::string& json) {
    const nlohmann::json root = parseJson(json);
    if (!root.is_object() || !paramModel) return;
    const auto channels = root.find("channels");
    if (channels == root.end() || !channels->is_object()) return;
    const auto targetIt = root.find("target");
    const std::string targetId = targetIt != root.end() && targetIt->is_string() ? targetIt->get<std::string>() : "";
    // The target matters just for the playing channel: if both are the same slot, its entry is
    // ignored. Other channels are stored whatever the target is.
    const int target = paramModel->slotIndexById(targetId);
    // The acquire pairs with the release in setState, which stores the index after it has refilled
    // the memory.
    const int32 current = memoryChannelIndex.load(std::memory_order_acquire);

    for (const auto& [id, values] : channels->items()) {
        const int slot = paramModel->slotIndexById(id);
        // Unknown ids and arrays that are too short are skipped whole, so no channel is left with
        // half its knobs; extra values are ignored.
        if (slot < 0 || !values.is_array() || values.size() < static_cast<std::size_t>(kAmpKnobs)) continue;
        float knobs[kAmpKnobs];
        for (int32 i = 0; i < kAmpKnobs; ++i) {
            const nlohmann::json& v = values[static_cast<std::size_t>(i)];
            const double x = v.is_number() ? v.get<double>() : 0.5;
            // 1.7 becomes 1 and -0.2 becomes 0. An entry that is not a number, or not finite,
            // takes the middle position 0.5.
            knobs[i] = std::isfinite(x) ? static_cast<float>(std::clamp(x, 0.0, 1.0)) : 0.5f;
        }
        if (slot != current) {
            for (int32 i = 0; i < kAmpKnobs; ++i) setSlotKnob(memory, slot, i, knobs[i]);
        } else if (slot != target) {
            // The audio thread stores them after its next channel switch has
            // saved the playing channel's knobs; channel last, with release.
            pendingKnobChannel.store(-1, std::memory_order_relaxed);
            for (int32 i = 0; i < kAmpKnobs; ++i)
                pendingKnobs[static_cast<std::size_t>(i)].store(knobs[i], std::memory_order_relaxed);
            // The release makes the knob values stored above visible to a thread that reads this
            // slot with acquire.
            pendingKnobChannel.store(slot, std::memory_order_release);
        }
    }
}

}  // namespace OlvarenVesh
