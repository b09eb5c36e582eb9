/*
 * Handles the MIDI proxy parameters on the audio thread and reports what they did to the host.
 * applyMidiProxyParam updates values, press counters and the learn probe and marks them dirty;
 * reportMidiActivity sends the dirty ones and keeps those the host refused for a later call. Curve
 * tables arrive from another thread through setMidiCurves and are taken over by pullMidiCurves.
 */
#include <algorithm>

#include "plugin/processor/olvaren_vesh_processor.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// A report point at offset 0; false when the host's queue cannot take it.
bool addReport(IParameterChanges* outputs, ParamID id, ParamValue value) {
    int32 index = 0;
    IParamValueQueue* queue = outputs->addParameterData(id, index);
    return queue && queue->addPoint(0, value, index) == kResultOk;
}

}  // namespace

bool OlvarenVeshProcessor::applyMidiProxyParam(IParamValueQueue* queue, int32 id) {
    if (!queue) return false;
    const int32 count = queue->getPointCount();
    int32 offset = 0;
    ParamValue value = 0.0;

    if (id >= 2060 && id <= 2091) {
        const auto k = static_cast<std::size_t>(id - 2060);
        const MidiCurveSlot& slot = audioCurves[k];
        if (slot.target < 0 || count < 1) return false;
        // Only the block's last point counts for a curve.
        if (queue->getPoint(count - 1, offset, value) != kResultOk) return false;
        if (!setParamValue(slot.target, slot.map(value))) return false;
        // The report carries the value read back from the table, not the mapped input.
        curveOutput[k] = paramValue(slot.target);
        curveOutputDirty[k] = true;
        midiActivity = true;
        return true;
    }

    int32 action = -1;
    // The two id ranges join into one index: 2017 gives 17 and 2020 gives 18, up to 49 for 2051.
    if (id >= 2000 && id <= 2017) action = id - 2000;
    if (id >= 2020 && id <= 2051) action = id - 2002;
    if (action >= 0) {
        const auto a = static_cast<std::size_t>(action);
        for (int32 i = 0; i < count; ++i) {
            if (queue->getPoint(i, offset, value) != kResultOk) continue;
            const auto v = static_cast<float>(value);
            // Only a rise through 0.5 counts as a press, so a held value does not repeat. Every
            // point is checked, so two presses within one block raise the counter by two.
            if (v >= 0.5f && lastActionValue[a] < 0.5f) {
                pressCounter[a] = (pressCounter[a] + 1) % 64;
                pressDirty[a] = true;
                midiActivity = true;
            }
            lastActionValue[a] = v;
        }
        return false;
    }

    if (id >= 2200 && id <= 2329 && count > 0) {
        // The toggle flips on each touch, so touching the same control twice still changes the
        // reported value.
        learnToggle = 1 - learnToggle;
        learnProbe = id - 2200;
        learnDirty = true;
        midiActivity = true;
    }
    return false;
}

void OlvarenVeshProcessor::reportMidiActivity(IParameterChanges* outputs) {
    if (!outputs) return;
    bool left = false;
    for (int32 a = 0; a < kMidiActions; ++a) {
        const auto i = static_cast<std::size_t>(a);
        if (!pressDirty[i]) continue;
        // This reverses the index join: 17 reports on 2117 and 18 on 2120.
        const auto id = static_cast<ParamID>(a < 18 ? 2100 + a : 2102 + a);
        pressDirty[i] = !addReport(outputs, id, static_cast<ParamValue>(pressCounter[i]) / 64.0);
        left = left || pressDirty[i];
    }
    if (learnDirty && learnProbe >= 0) {
        // Probe 5 reports 12/512 with the toggle at 1 and 11/512 at 0. The added 1 keeps the value
        // above zero even for probe 0.
        learnDirty = !addReport(outputs, 2199, static_cast<ParamValue>(2 * learnProbe + learnToggle + 1) / 512.0);
        left = left || learnDirty;
    }
    for (int32 k = 0; k < kMidiCurveSlots; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (!curveOutputDirty[i]) continue;
        curveOutputDirty[i] = !addReport(outputs, static_cast<ParamID>(2160 + k), curveOutput[i]);
        left = left || curveOutputDirty[i];
    }
    midiActivity = left;
}

bool OlvarenVeshProcessor::setMidiCurves(const std::string& text) {
    MidiCurveTable table;
    // Parsing comes before the lock and the sequence change, so bad text leaves the published
    // table untouched.
    if (!parseMidiCurves(text, table)) return false;
    std::lock_guard<std::mutex> lock(curveMutex);
    // A sequence lock: odd while the entries change. The fence keeps the
    // entries from being seen before the odd count.
    const std::uint32_t s = curveSequence.load(std::memory_order_relaxed);
    curveSequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t k = 0; k < table.size(); ++k) {
        WriterCurve& w = writerCurves[k];
        w.target.store(table[k].target, std::memory_order_relaxed);
        w.minimum.store(static_cast<float>(table[k].minimum), std::memory_order_relaxed);
        w.maximum.store(static_cast<float>(table[k].maximum), std::memory_order_relaxed);
        w.shape.store(static_cast<float>(table[k].shape), std::memory_order_relaxed);
        w.curve.store(table[k].curve, std::memory_order_relaxed);
    }
    // The count is even again, and the release order makes the entries visible to a reader that
    // loads this value with acquire.
    curveSequence.store(s + 2, std::memory_order_release);
    return true;
}

void OlvarenVeshProcessor::pullMidiCurves() {
    const std::uint32_t s = curveSequence.load(std::memory_order_acquire);
    // An unchanged count means nothing new, an odd one a write in progress; neither makes the
    // audio thread wait.
    if (s == lastCurveSequence || (s & 1u) != 0) return;
    MidiCurveTable copy;
    for (std::size_t k = 0; k < copy.size(); ++k) {
        const WriterCurve& w = writerCurves[k];
        copy[k].target = w.target.load(std::memory_order_relaxed);
        copy[k].minimum = w.minimum.load(std::memory_order_relaxed);
        copy[k].maximum = w.maximum.load(std::memory_order_relaxed);
        copy[k].shape = w.shape.load(std::memory_order_relaxed);
        const std::int32_t curve = w.curve.load(std::memory_order_relaxed);
        copy[k].curve = curve >= 0 && curve <= 3 ? curve : 0;
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    // A write that began meanwhile: keep the old table, try next block.
    if (curveSequence.load(std::memory_order_relaxed) != s) return;
    // The copy is adopted only after the count proved unchanged, so audioCurves never mixes two
    // tables.
    audioCurves = copy;
    lastCurveSequence = s;
}

}  // namespace OlvarenVesh
