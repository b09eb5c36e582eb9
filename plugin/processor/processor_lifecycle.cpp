/*
 * Builds, prepares and releases the processor's stages along the VST 3 component life cycle.
 * initialize creates the engine, gate, cabinet and chain from the factories in services, and a
 * missing factory leaves its stage null, which later code has to check. setupProcessing sizes the
 * buffers, prepares the stages for the rate and sets prepared, on which setActive and
 * getLatencySamples depend. terminate drops the stages and withdraws the feed, and a later
 * initialize builds them anew while the amp memory is kept.
 */
#include <algorithm>
#include <limits>

#include "plugin/core/data_folders.h"
#include "plugin/core/plugin_ids.h"
#include "plugin/core/vst_boundary.h"
#include "plugin/processor/olvaren_vesh_processor.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The IR folder as text; a folder name that is not UTF-8 cannot travel to
// the cabinet, which then works without packs.
std::string irFolderText() {
    try {
        return pathToUtf8(irDir());
    } catch (...) {
        return {};
    }
}

}  // namespace

OlvarenVeshProcessor::OlvarenVeshProcessor() : OlvarenVeshProcessor(defaultProcessorServices()) {}

// Inside this constructor the name services means the parameter, already moved from, and not the
// member. Code added to the body must use this->services.
OlvarenVeshProcessor::OlvarenVeshProcessor(ProcessorServices services) : services(std::move(services)) {
    setControllerClass(ControllerUID);
    setDefaultParamValues();
}

OlvarenVeshProcessor::~OlvarenVeshProcessor() {
    // A host that skipped terminate must not leave the feed in the registry.
    if (feedKey != 0) {
        // A destructor is noexcept by default, so an exception leaving it would end the host's
        // process.
        try {
            unregisterTunerFeed(feedKey);
        } catch (...) {
        }
        // Zero means not registered. terminate sets it too, so the feed is not withdrawn twice.
        feedKey = 0;
    }
    feed.reset();
    chainOrder = {};
    chainSlotRecords = {};
    userIrRecords = {};
    userIrPaths = {};
    effectSlots = {};
    chain.reset();
    cabinet.reset();
    gate.reset();
    engine.reset();
}

FUnknown* OlvarenVeshProcessor::createInstance(void*) {
    return guardedValue<FUnknown*>(nullptr, [] {
        // The cast picks one of several interface bases, since a direct conversion to FUnknown
        // would be ambiguous.
        return static_cast<IAudioProcessor*>(new OlvarenVeshProcessor());
    });
}

tresult PLUGIN_API OlvarenVeshProcessor::initialize(FUnknown* context) {
    return guardedCall([&]() -> tresult {
        if (AudioEffect::initialize(context) != kResultOk) return kResultFalse;

        addAudioInput(u"Stereo In", SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
        addAudioOutput(u"Stereo Out", SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
        addEventInput(u"MIDI In", 16, kMain, BusInfo::kDefaultActive);

        engine.reset();
        if (services.buildAmpEngine) engine = services.buildAmpEngine();

        // Cleared first so that a repeated initialize does not append the channels twice. Each
        // record keeps at most kMaxKnobs defaults, and knobs beyond that are dropped.
        channelKnobs.clear();
        if (services.ampChannels) {
            for (const AmpChannel& channel : services.ampChannels()) {
                ChannelKnobRecord record;
                record.count = static_cast<int32>(
                    std::min<std::size_t>(channel.knobs.size(), ChannelKnobRecord::kMaxKnobs));
                for (int32 i = 0; i < record.count; ++i)
                    record.defaults[static_cast<std::size_t>(i)] = channel.knobs[static_cast<std::size_t>(i)].defaultValue;
                channelKnobs.push_back(record);
            }
        }

        paramModel = services.ampParamModel ? &services.ampParamModel() : nullptr;

        // Runs only while ampMemoryHeld is false, so a later initialize does not overwrite channel
        // settings already held. The memory is seeded with the current knob parameters for the
        // current channel.
        if (!ampMemoryHeld) {
            std::array<float, kAmpKnobs> knobs{};
            for (int32 k = 0; k < kAmpKnobs; ++k) knobs[static_cast<std::size_t>(k)] = paramValue(302 + k);
            const int32 channel = currentAmpChannel();
            if (paramModel) resetAmpMemory(memory, *paramModel, knobs.data(), channel);
            memoryChannelIndex.store(channel, std::memory_order_release);
            if (paramModel) AmpParamModel::defaultSwitchPositions(memory, *paramModel);

            const int group = paramModel ? paramModel->groupOfSlot(channel) : -1;
            // A channel may belong to no group, or the index may lie outside the list; the
            // switches then go to 0.
            const bool hasGroup = group >= 0 && static_cast<std::size_t>(group) < paramModel->groups.size();
            for (int32 i = 0; i < kAmpGroupSwitches; ++i) {
                const float position =
                    hasGroup ? paramModel->groups[static_cast<std::size_t>(group)].defaultSwitchNormalized(i) : 0.0f;
                setParamValue(314 + i, std::clamp(position, 0.0f, 1.0f));
            }
            ampMemoryHeld = true;
        }

        gate.reset();
        if (services.makeGateStage) gate = services.makeGateStage();

        cabinet.reset();
        if (services.makeCabStage) cabinet = services.makeCabStage(irFolderText());
        if (cabinet) {
            cabinet->setOption(true);
            // The new cabinet knows no user files yet, so the paths the processor holds are handed
            // over again.
            for (int32 slot = 0; slot < kUserIrSlots; ++slot) cabinet->setUserIrPath(slot, userIrPath(slot));
        }

        chain.reset();
        if (services.makeNamChain) chain = services.makeNamChain();
        applyCaptureSettings();

        std::array<FileRef, kChainSlots> slots;
        std::vector<int32> order;
        {
            // The records are copied under the lock and loaded after it is released, so that
            // loading files does not keep other users of the mutex waiting.
            std::lock_guard<std::mutex> lock(chainStateMutex);
            slots = chainSlotRecords;
            order = chainOrder;
        }
        if (chain) {
            for (int32 slot = 0; slot < kChainSlots; ++slot) {
                const FileRef& ref = slots[static_cast<std::size_t>(slot)];
                chain->loadSlot(slot, ref.path, ref.sample_rate, ref.arbitrary_rate);
            }
            chain->setOrder(order.data(), static_cast<int>(order.size()));
        }

        // The mix starts at its end value, not at the opposite one, so the first block does not
        // begin with a fade.
        ampOnFlag = paramValue(327) < 0.5f;
        ampMixValue = ampOnFlag ? 1.0f : 0.0f;

        // A repeated initialize withdraws the old registration first; otherwise its key would be
        // lost and the entry would stay in the registry.
        if (feedKey != 0) unregisterTunerFeed(feedKey);
        feedKey = 0;
        feed = std::make_shared<TunerFeed>();
        feedKey = registerTunerFeed(feed);

        // The engine is new and has no slot selected, so the next applyParameters must select one.
        appliedSlot = -1;
        params.markDirty();
        return kResultOk;
    });
}

// Releases the stages before the base class shuts down. The feed is only withdrawn from the
// registry; the object stays in the feed member until it is replaced or the processor is
// destroyed.
tresult PLUGIN_API OlvarenVeshProcessor::terminate() {
    return guardedCall([&]() -> tresult {
        engine.reset();
        gate.reset();
        cabinet.reset();
        chain.reset();
        if (feedKey != 0) unregisterTunerFeed(feedKey);
        feedKey = 0;
        for (EffectSlot& slot : effectSlots) slot = EffectSlot{};
        return AudioEffect::terminate();
    });
}

tresult PLUGIN_API OlvarenVeshProcessor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                            SpeakerArrangement* outputs, int32 numOuts) {
    return guardedCall([&]() -> tresult {
        // Mono and stereo may be mixed, for example mono in and stereo out, but exactly one bus on
        // each side is required.
        const auto supported = [](SpeakerArrangement a) { return a == SpeakerArr::kMono || a == SpeakerArr::kStereo; };
        if (numIns != 1 || numOuts != 1 || !inputs || !outputs) return kResultFalse;
        if (!supported(inputs[0]) || !supported(outputs[0])) return kResultFalse;
        return AudioEffect::setBusArrangements(inputs, 1, outputs, 1);
    });
}

tresult PLUGIN_API OlvarenVeshProcessor::canProcessSampleSize(int32 symbolicSampleSize) {
    return guardedCall([&]() -> tresult { return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse; });
}

tresult PLUGIN_API OlvarenVeshProcessor::setupProcessing(ProcessSetup& setup) {
    return guardedCall([&]() -> tresult {
        const tresult base = AudioEffect::setupProcessing(setup);
        if (base != kResultOk) return base;

        rate = setup.sampleRate;
        // At least 1, so the buffers below are never empty even if the host announces a block of
        // 0.
        maximumBlock = std::max<int32>(setup.maxSamplesPerBlock, 1);
        // Cleared before any early return, so a setup that is refused or fails cannot leave the
        // state of an earlier one marked as ready.
        prepared = false;
        // Written so that a NaN rate is refused too; the input then passes through.
        if (!(rate >= kLowestRate && rate <= kHighestRate)) {
            params.markDirty();
            return base;
        }

        // Preparation that fails leaves the processor unprepared but the
        // setup accepted, so the host keeps playing the dry signal.
        try {
            const auto block = static_cast<std::size_t>(maximumBlock);
            monoBuffer.assign(block, 0.0f);
            leftBuffer.assign(block, 0.0f);
            rightBuffer.assign(block, 0.0f);
            dryScratch.assign(block, 0.0f);

            // Parameters are applied before the stages are prepared. This also refreshes ampOnFlag
            // and the gain targets, which the mix and the ramps below start from.
            appliedSlot = -1;
            applyParameters();

            if (engine) engine->prepare(rate, maximumBlock);
            for (EffectSlot& slot : effectSlots) slot.prepare(rate, maximumBlock, services.makeFxSlot);
            if (gate) gate->prepare(rate, maximumBlock);
            if (cabinet) cabinet->prepare(rate, maximumBlock);
            if (chain) chain->prepare(rate, maximumBlock);

            // The amp mix crosses over in 25 ms: at 48000 Hz that is 1200 samples, a step of
            // 1/1200. The lower bound of one sample keeps the step from exceeding 1.
            ampMixStepValue = static_cast<float>(1.0 / std::max(0.025 * rate, 1.0));
            ampMixValue = ampOnFlag ? 1.0f : 0.0f;

            // Read only after the engine has been prepared. With no latency the ring is not needed
            // and is emptied.
            engineLatencySamples = playableEngineLatency();
            if (engineLatencySamples > 0)
                dryRing.prepare(maximumBlock, engineLatencySamples);
            else
                dryRing = {};

            if (feed) feed->sampleRate.store(rate, std::memory_order_release);

            // A full mute ramp takes 10 ms, or 480 samples at 48000 Hz.
            muteStepValue = static_cast<float>(1.0 / std::max(0.01 * rate, 1.0));
            // The stages' prepare started them afresh; the ramps start too.
            inputRamp.set(inputGainTarget);
            outputRamp.set(outputGainTarget);
            freshStart = true;
            restartRequested.store(false, std::memory_order_relaxed);
            latencyTotal.store(latencySum(), std::memory_order_relaxed);
            // Set last, so an exception in any step above leaves the processor unprepared.
            prepared = true;
        } catch (...) {
            prepared = false;
        }
        params.markDirty();
        return base;
    });
}

tresult PLUGIN_API OlvarenVeshProcessor::setActive(TBool state) {
    return guardedCall([&]() -> tresult {
        // Only activation of a prepared processor does work here. Parameters that changed since
        // the setup are applied before the restart, and the latency is summed again afterwards.
        if (state && prepared) {
            applyParameters();
            restartChain();
            latencyTotal.store(latencySum(), std::memory_order_relaxed);
            params.markDirty();
        }
        return AudioEffect::setActive(state);
    });
}

// Counts engine latency only when the engine has a slot and there are channel records to play; a
// negative report is taken as 0.
OlvarenVeshProcessor::int32 OlvarenVeshProcessor::playableEngineLatency() const {
    if (!engine || engine->slotCount() < 1 || channelKnobs.empty()) return 0;
    return std::max(engine->latencySamples(), 0);
}

uint32 PLUGIN_API OlvarenVeshProcessor::getLatencySamples() {
    return guardedValue<uint32>(0, [&]() -> uint32 {
        // Unprepared, the input passes straight through, so there is no delay to report.
        if (!prepared) return 0;
        return latencyTotal.load(std::memory_order_relaxed);
    });
}

uint32 PLUGIN_API OlvarenVeshProcessor::getTailSamples() {
    return guardedValue<uint32>(kInfiniteTail, [] { return kInfiniteTail; });
}

tresult PLUGIN_API OlvarenVeshProcessor::connect(IConnectionPoint* other) {
    return guardedCall([&]() -> tresult {
        const tresult result = AudioEffect::connect(other);
        if (result != kResultOk) return result;
        // Sent only after the base class has accepted the connection, since a message needs the
        // peer that it stores.
        sendTunerFeed();
        return kResultOk;
    });
}

}  // namespace OlvarenVesh
