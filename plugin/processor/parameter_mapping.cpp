/*
 * Carries normalised parameter values into the processing stages and exchanges the amp knobs and
 * switches when the channel changes. applyParameters reads the values, converts them to plain
 * units or codes and hands them to the gate, engine, chain and cabinet, where present, and then to
 * the effect slots. switchAmpChannel and flushPendingAmpKnobs work on the per-channel knob memory
 * instead and share memoryChannelIndex, the channel whose knobs the live parameters currently
 * stand for.
 */
#include "plugin/processor/parameter_mapping.h"

#include <algorithm>
#include <cmath>

#include "plugin/amp/params/param_conversions.h"
#include "plugin/core/param_table_defs.h"
#include "plugin/processor/olvaren_vesh_processor.h"

namespace OlvarenVesh {

float dbToGain(double dB) {
    if (dB == 0.0) return 1.0f;
    return static_cast<float>(std::pow(10.0, dB / 20.0));
}

namespace {

double unit(double x) { return std::clamp(x == x ? x : 0.0, 0.0, 1.0); }

// A 0..1 value onto one of `count` codes: trunc(count * v) capped at count - 1.
std::int32_t codeOf(double v, std::int32_t count) {
    // The cap matters only at the top end: with three codes, 0.5 gives trunc(1.5) = 1, while 1.0
    // gives 3 and is held to 2.
    return std::min(static_cast<std::int32_t>(std::trunc(count * unit(v))), count - 1);
}

}  // namespace

// Values are computed in double and converted to float once, so a setting
// does not depend on where the rounding happened.
void OlvarenVeshProcessor::applyParameters() {
    const auto v = [this](int32 id) { return static_cast<double>(paramValue(id)); };
    const auto on = [&](int32 id) { return v(id) >= 0.5; };
    // The plain value by the parameter table's law of the id.
    const auto plain = [&](int32 id) { return findParamDef(id)->toPlain(v(id)); };

    // plain dereferences the lookup result directly, so an id passed to it must have a definition.
    // These two are targets only; setupProcessing sets the ramps to them when it starts afresh.
    inputGainTarget = dbToGain(plain(200));
    outputGainTarget = dbToGain(plain(900));

    if (gate) gate->setParams(on(201), static_cast<float>(plain(202)), static_cast<float>(plain(203)));

    if (engine) {
        engine->setQuality(normalizedToIndex(v(301), 2) == 1 ? 1 : 0);
        const int32 slot = currentAmpVariant();
        if (slot >= 0) {
            // The engine is told of a slot only when it differs from the one applied last. Setting
            // appliedSlot to -1, as initialize and setupProcessing do, forces a new selection even
            // for the same slot.
            if (slot != appliedSlot) {
                engine->selectSlot(slot);
                appliedSlot = slot;
            }
            const ChannelKnobRecord& record = channelKnobs[static_cast<std::size_t>(currentAmpChannel())];
            for (int32 k = 0; k < record.count; ++k) {
                // Knobs beyond the twelve parameters play at their defaults.
                const float value = k < kAmpKnobs ? paramValue(302 + k) : record.defaults[static_cast<std::size_t>(k)];
                engine->setKnob(k, value);
            }
        }
    }

    if (chain) {
        for (int32 s = 0; s < kChainSlots; ++s) {
            // Each chain slot owns a block of 16 ids, of which the first nine are read here. Slot
            // 2 starts at 532, so its bass is 538.
            const int32 b = 500 + 16 * s;
            ChainSlotSettings settings;
            settings.bypass = on(b);
            settings.inputLevelDb = static_cast<float>(plain(b + 1));
            settings.outputLevelDb = static_cast<float>(plain(b + 2));
            settings.outputMode = codeOf(v(b + 3), 3);
            settings.calibrateInput = on(b + 4);
            settings.toneOn = on(b + 5);
            // The tone stack takes 0..10 where the host shows 0..100 %.
            settings.bass = static_cast<float>(10.0 * unit(v(b + 6)));
            settings.middle = static_cast<float>(10.0 * unit(v(b + 7)));
            settings.treble = static_cast<float>(10.0 * unit(v(b + 8)));
            chain->setSlotSettings(s, settings);
        }
        // The engine takes its quality from the same id above. Here a value of 0.5 or more gives
        // code 1.
        chain->setHighQuality(codeOf(v(301), 2) == 1);
    }

    // Id 327 is a bypass, so its sense is inverted. Comparing with ampOnFlag limits the snap to
    // the moment the amp comes back on.
    const bool ampOn = !on(327);
    if (ampOn != ampOnFlag) {
        ampOnFlag = ampOn;
        // Start at the current slot and quality instead of replaying the
        // transitions missed while bypassed.
        if (ampOn && engine) engine->snapToSelection();
    }

    if (cabinet) {
        cabinet->setFilters(static_cast<float>(plain(422)), static_cast<float>(plain(423)), paramValue(424));
        cabinet->setEnabled(on(400));
        cabinet->setCabCode(codeOf(v(401), 16));
        // The cabinet receives these by position, not by id: the second entry is 425 here and 426
        // for the second microphone, out of numeric order.
        const float mic1[5] = {paramValue(402), paramValue(425), paramValue(403), paramValue(404), paramValue(405)};
        cabinet->setMic1Selection(mic1);
        cabinet->setMic1Level(paramValue(406), on(407));
        const float mic2[5] = {paramValue(410), paramValue(426), paramValue(411), paramValue(412), paramValue(413)};
        cabinet->setMic2(on(408), codeOf(v(409), 16), mic2, paramValue(414), on(415));
        cabinet->setRoom(on(416), codeOf(v(417), 8), paramValue(418), paramValue(419),
                         static_cast<float>(plain(420)), on(421));
    }

    // The window as it stands now: inside it an audible slot whose knobs
    // change fades out, takes them and fades back in, which keeps a preset
    // that replaces every setting at once from clicking.
    const bool windowOpen = presetLoadWindow > 0;
    for (int32 k = 0; k < kEffectSlots; ++k) {
        EffectSlot& slot = effectSlots[static_cast<std::size_t>(k)];
        // Effect slots also use blocks of 16 ids: kind, on, mix, then the knobs from offset 3.
        // Slot 1 starts at 1016 and its first knob is 1019.
        const int32 b = 1000 + 16 * k;
        std::array<float, EffectSlot::kKnobs> knobs{};
        bool changed = false;
        for (int32 i = 0; i < EffectSlot::kKnobs; ++i) {
            knobs[static_cast<std::size_t>(i)] = paramValue(b + 3 + i);
            changed = changed || knobs[static_cast<std::size_t>(i)] != slot.knob(i);
        }
        // The comparison needs the knobs the slot held before this pass, so the mark has to come
        // ahead of the setKnob calls below.
        if (windowOpen && changed && slot.fade() > 0.0f && slot.activeEffect()) slot.markKnobsPending();
        slot.requestKind(codeOf(v(b), 32));
        slot.setOn(on(b + 1));
        slot.setMix(static_cast<float>(unit(v(b + 2))));
        for (int32 i = 0; i < EffectSlot::kKnobs; ++i) slot.setKnob(i, knobs[static_cast<std::size_t>(i)]);
    }
}

// Hands the live knobs and switches to the memory together with the old and new channel. A nonzero
// result from a swap means its array is written back to the parameters; zero leaves them as they
// are. Without a model, or when the channel is negative or unchanged, nothing happens.
void OlvarenVeshProcessor::switchAmpChannel() {
    if (!paramModel) return;
    const int32 channel = currentAmpChannel();
    const int32 previous = memoryChannelIndex.load(std::memory_order_relaxed);
    if (channel < 0 || channel == previous) return;

    float knobs[kAmpKnobs];
    for (int32 i = 0; i < kAmpKnobs; ++i) knobs[i] = paramValue(302 + i);
    if (swapSlotKnobs(memory, *paramModel, previous, channel, knobs) != 0)
        for (int32 i = 0; i < kAmpKnobs; ++i) setParamValue(302 + i, knobs[i]);

    float switches[kAmpGroupSwitches];
    for (int32 j = 0; j < kAmpGroupSwitches; ++j) switches[j] = paramValue(314 + j);
    if (swapGroupSwitches(memory, *paramModel, previous, channel, switches) != 0)
        for (int32 j = 0; j < kAmpGroupSwitches; ++j) setParamValue(314 + j, std::clamp(switches[j], 0.0f, 1.0f));

    // Stored last because both swaps need the previous channel.
    memoryChannelIndex.store(channel, std::memory_order_release);
}

void OlvarenVeshProcessor::flushPendingAmpKnobs() {
    // Acquire comes before the relaxed knob loads, so a writer that stores the knobs first and
    // then the channel with release is seen as a whole set.
    const int32 channel = pendingKnobChannel.load(std::memory_order_acquire);
    // Knobs pending for the channel already in memoryChannelIndex are not written and stay
    // pending; a call after the index has moved on stores them.
    if (channel < 0 || channel == memoryChannelIndex.load(std::memory_order_relaxed)) return;
    for (int32 i = 0; i < kAmpKnobs; ++i)
        setSlotKnob(memory, channel, i, pendingKnobs[static_cast<std::size_t>(i)].load(std::memory_order_relaxed));
    pendingKnobChannel.store(-1, std::memory_order_relaxed);
}

}  // namespace OlvarenVesh
