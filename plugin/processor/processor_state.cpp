/*
 * Saves and restores the processor's state. getState gathers a ProcessorState from the parameter
 * table, the amp memory and the file records, and the codec writes it. setState decodes one and
 * applies it in a fixed order: parameter values, amp channel, amp memory, user IRs, chain slots,
 * chain order. chainStateMutex is held for short copies and record updates, while atomics publish
 * the memory channel and the restart request.
 */
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/amp/params/amp_memory.h"
#include "plugin/amp/params/amp_state.h"
#include "plugin/core/vst_boundary.h"
#include "plugin/processor/olvaren_vesh_processor.h"
#include "plugin/state/processor_state_codec.h"
#include "plugin/state/processor_state_restore.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

static_assert(OlvarenVeshProcessor::kUserIrSlots == kStateUserIrs, "the stream holds every user IR");
static_assert(OlvarenVeshProcessor::kChainSlots == kStateChainSlots, "the stream holds every chain slot");

namespace {

// The restore's view of the parameter table.
class ProcessorStateValues final : public StateValues {
public:
    explicit ProcessorStateValues(OlvarenVeshProcessor& processor) : processor(processor) {}
    double value(std::int32_t id) const override { return processor.paramValue(id); }
    void set(std::int32_t id, double value) override { processor.setParamValue(id, value); }
    void setGroupDefaults(StateGroup group) override {
        switch (group) {
            case StateGroup::cabMics: processor.setCabMicDefaults(); return;
            case StateGroup::capture: processor.setCaptureDefaults(); return;
            case StateGroup::chain: processor.setChainDefaults(); return;
        }
    }

private:
    OlvarenVeshProcessor& processor;
};

}  // namespace

// Falls back to the services while paramModel is not set, so a state can be handled before then.
// Null means neither source exists, and getState and setState then work with an empty model.
const AmpParamModel* OlvarenVeshProcessor::stateParamModel() const {
    if (paramModel) return paramModel;
    return services.ampParamModel ? &services.ampParamModel() : nullptr;
}

int OlvarenVeshProcessor::countParamValues() const { return static_cast<int>(stateStreamOrder().size()); }

std::string OlvarenVeshProcessor::channelIdForState() const {
    const int32 channel = currentAmpChannel();
    const auto& channels = services.ampChannels ? services.ampChannels() : std::vector<AmpChannel>{};
    // A restored channel that is not installed here is written again until
    // the user picks another, so a save does not lose it for good.
    if (!restoredChannelId.empty()) {
        const float now = paramValue(300);
        // Compares bits, not numbers: the id is kept just while parameter 300 holds exactly what
        // the restore left there. A NaN would match itself here, which == would refuse.
        if (std::memcmp(&now, &restoredChannelValue, sizeof(float)) == 0) return restoredChannelId;
    }
    if (channel < 0 || static_cast<std::size_t>(channel) >= channels.size()) return {};
    return channels[static_cast<std::size_t>(channel)].channelId;
}

tresult PLUGIN_API OlvarenVeshProcessor::getState(IBStream* state) {
    return guardedCall([&]() -> tresult {
        if (!state) return kResultFalse;
        ProcessorState out;
        out.ampChannelId = channelIdForState();
        std::string carried;
        {
            // Copied in one hold, so the paths, records and order belong to the same moment. The
            // encoding and stream writes below run without the lock.
            std::lock_guard<std::mutex> lock(chainStateMutex);
            carried = ampStateText;
            out.userIrPaths = userIrPaths;
            out.tail.userIrs = userIrRecords;
            out.tail.chainSlots = chainSlotRecords;
            out.tail.chainOrder = chainOrder;
        }

        const AmpParamModel* model = stateParamModel();
        const AmpParamModel empty;
        const AmpParamModel& m = model ? *model : empty;
        const int32 memoryChannel = memoryChannelIndex.load(std::memory_order_acquire);
        // The knob and switch values gathered below are written for this channel. A negative
        // memoryChannelIndex names none, so the channel of parameter 300 stands in.
        const int32 channel = memoryChannel >= 0 ? memoryChannel : currentAmpChannel();
        float knobs[kAmpKnobs];
        for (int32 i = 0; i < kAmpKnobs; ++i) knobs[i] = paramValue(302 + i);
        float switches[kAmpGroupSwitches];
        for (int32 j = 0; j < kAmpGroupSwitches; ++j) switches[j] = paramValue(314 + j);
        out.ampMemory = writeAmpMemory(m, memory, channel, knobs);
        out.ampStateJson = writeAmpStateJson(m, memory, channel, switches, carried);

        const auto& order = stateStreamOrder();
        // Position i of the values belongs to the parameter order[i], so changing a stream
        // position changes what a stored state means.
        for (std::size_t i = 0; i < order.size(); ++i) out.values[i] = paramValue(order[i]);
        return writeProcessorState(state, out) ? kResultOk : kResultFalse;
    });
}

tresult PLUGIN_API OlvarenVeshProcessor::setState(IBStream* state) {
    return guardedCall([&]() -> tresult {
        // Decoded into a local first, so a head that cannot be read leaves the processor as it
        // was.
        ProcessorState in;
        if (!readProcessorState(state, in)) return kResultFalse;

        // The head is read: from here the restore runs to its end.
        ProcessorStateValues values(*this);
        // The values come first because the channel and switches used further down are read from
        // the parameter table.
        restoreStateValues(in, values);

        const std::vector<AmpChannel> none;
        const auto& channels = services.ampChannels ? services.ampChannels() : none;
        const StateAmpChannel channel = restoreStateAmpChannel(in, channels, services.findVariantByModelId, values);
        // A channel not installed here keeps its id for the next save.
        restoredChannelId = channel.index < 0 ? in.ampChannelId : std::string();
        // Taken after the channel restore, which can write parameters through values, so
        // channelIdForState compares with what is really in the table.
        restoredChannelValue = paramValue(300);

        const AmpParamModel* model = stateParamModel();
        const AmpParamModel empty;
        std::string carried;
        // Also read after that step, since an earlier reading could name the channel from before
        // it.
        const int32 c = currentAmpChannel();
        restoreStateAmp(in, model ? *model : empty, c, channel, values, memory, carried);
        // Stored after restoreStateAmp has filled the memory, so a thread that acquires the index
        // sees the restored knobs.
        memoryChannelIndex.store(c, std::memory_order_release);
        // Cancels knobs that applyAmpMemory left waiting; they belong to the amp memory that has
        // just been replaced.
        pendingKnobChannel.store(-1, std::memory_order_release);
        ampMemoryHeld = true;
        {
            std::lock_guard<std::mutex> lock(chainStateMutex);
            ampStateText = carried;
        }

        for (int32 k = 0; k < kUserIrSlots; ++k) {
            const RestoredUserIr ir = restoreUserIr(in, k);
            // The restored record is passed as ref, so setUserIr stores it as it is and makes no
            // new one from the file.
            setUserIr(k, ir.record.path, &ir.record);
        }

        std::array<FileRef, kChainSlots> records = in.tail.chainSlots;
        std::vector<int32> order = in.tail.chainOrder;
        // decodeStateTail fills singleCapture for layouts below 8 and leaves their chain slots
        // blank. The one capture becomes slot 0, and the order {0} replaces the empty list.
        if (in.tail.singleCapture) {
            moveSingleCaptureValues(values, singleCaptureWasAmp(values));
            records[0] = *in.tail.singleCapture;
            order = {0};
        }
        for (int32 k = 0; k < kChainSlots; ++k) {
            FileRef& record = records[static_cast<std::size_t>(k)];
            if (!record.path.empty()) {
                const ResolvedFile found = resolveFileRef(kLibraryCaptures, record);
                // A file that is not found keeps its recorded path, so the next save still names
                // it.
                if (!found.path.empty()) record.path = found.path;
            }
            {
                std::lock_guard<std::mutex> lock(chainStateMutex);
                chainSlotRecords[static_cast<std::size_t>(k)] = record;
            }
            // Runs for blank records too, so that a slot filled before the restore does not keep
            // its old capture.
            if (chain) chain->loadSlot(k, record.path, record.sample_rate, record.arbitrary_rate);
        }
        // The decoder checks that entries fit in 32 bits but not that the slots exist;
        // setChainOrder drops unknown and repeated ones.
        setChainOrder(order);
        restartRequested.store(true, std::memory_order_release);
        params.markDirty();
        return kResultOk;
    });
}

}  // namespace OlvarenVesh
