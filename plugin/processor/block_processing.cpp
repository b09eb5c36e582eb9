#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/support/denormal_guard.h"
#include "plugin/processor/olvaren_vesh_processor.h"
#include "plugin/processor/process_meter.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

float* channel(AudioBusBuffers& bus, int32 i) {
    return bus.channelBuffers32 && i < bus.numChannels ? bus.channelBuffers32[i] : nullptr;
}

// Every present output channel of the main bus, zeroed over n samples.
void zeroOutputs(ProcessData& data) noexcept {
    if (data.numOutputs < 1 || !data.outputs || data.numSamples < 1) return;
    AudioBusBuffers& out = data.outputs[0];
    if (!out.channelBuffers32) return;
    for (int32 i = 0; i < out.numChannels; ++i)
        if (float* b = out.channelBuffers32[i]) std::fill(b, b + data.numSamples, 0.0f);
}

}  // namespace

tresult PLUGIN_API OlvarenVeshProcessor::process(ProcessData& data) {
    try {
        ProcessMeter meter(*this, data.numSamples);
        // Held over the whole block so a throwing stage cannot leave
        // flush-to-zero set for the host.
        vesh::dsp::DenormalGuard denormals;
        processInScope(data);
        return kResultOk;
    } catch (...) {
        zeroOutputs(data);
        return kInternalError;
    }
}

bool OlvarenVeshProcessor::takeParameterChanges(IParameterChanges* changes) {
    bool changed = false;
    const int32 count = changes ? changes->getParameterCount() : 0;
    // Pass 1 takes the amp channel, whose switch loads the new channel's
    // knobs and switches before pass 2 applies the block's own changes.
    for (int pass = 0; pass < 2 && changes; ++pass) {
        for (int32 q = 0; q < count; ++q) {
            IParamValueQueue* queue = changes->getParameterData(q);
            if (!queue) continue;
            const auto id = static_cast<int32>(queue->getParameterId());
            if ((id == 300) != (pass == 0)) continue;
            if (id >= 2000 && id <= 2329) {
                changed = applyMidiProxyParam(queue, id) || changed;
                continue;
            }
            const int32 points = queue->getPointCount();
            if (points < 1) continue;
            int32 offset = 0;
            ParamValue value = 0.0;
            // The last point holds for the whole block.
            if (queue->getPoint(points - 1, offset, value) == kResultOk) changed = setParamValue(id, value) || changed;
        }
        if (pass == 0) switchAmpChannel();
    }
    return changed;
}

void OlvarenVeshProcessor::processInScope(ProcessData& data) {
    const int32 n = data.numSamples;

    pullMidiCurves();
    const bool changed = takeParameterChanges(data.inputParameterChanges);
    if (midiActivity) reportMidiActivity(data.outputParameterChanges);
    flushPendingAmpKnobs();

    if (presetLoadFlag.exchange(false)) presetLoadWindow = static_cast<int32>(std::trunc(0.25 * rate));
    if (prepared && (params.takeDirty() || changed)) applyParameters();
    if (presetLoadWindow > 0) presetLoadWindow = std::max(presetLoadWindow - std::max(n, 0), 0);
    const bool offline = data.processMode == kOffline;
    // A host that switches to offline between blocks (an export from a
    // session that was playing) starts a render there: it begins as after
    // activation, whatever played before.
    if (offline && lastProcessMode != kOffline) freshStart = true;
    lastProcessMode = data.processMode;
    // A restored state plays as in a new instance. In real time only what
    // can restart without building anything does; offline, everything.
    if (prepared && restartRequested.exchange(false, std::memory_order_acquire)) {
        if (offline)
            freshStart = true;
        else
            restartRealtimeParts();
    }
    if (prepared && offline) completeOffline();

    if (data.processContext && (data.processContext->state & ProcessContext::kTempoValid))
        for (EffectSlot& slot : effectSlots) slot.setTempo(data.processContext->tempo);

    processAudio(data);
    if (prepared && n > 0) freshStart = false;

    if (prepared) trackLatency(data.outputParameterChanges);
}

// Offline the host waits for each block, so the block plays what the
// settings ask for: what the background worker would deliver later is made
// here. Before the first block after a start, the stages start over at the
// block's settings, as if they had been in force all along.
void OlvarenVeshProcessor::completeOffline() {
    if (freshStart) {
        restartChain();
        return;
    }
    if (cabinet) cabinet->completePendingWork();
    if (chain) chain->completePendingWork();
}

void OlvarenVeshProcessor::processAudio(ProcessData& data) {
    const int32 n = data.numSamples;
    if (n < 1 || data.numOutputs < 1 || !data.outputs) return;
    AudioBusBuffers& out = data.outputs[0];
    if (!out.channelBuffers32 || out.numChannels < 1) return;
    out.silenceFlags = 0;

    // No input bus, or no input buffers: the input is silence.
    AudioBusBuffers* in = data.numInputs > 0 && data.inputs && data.inputs[0].channelBuffers32 ? &data.inputs[0] : nullptr;
    const int32 inChannels = in ? in->numChannels : 0;
    const int32 outChannels = out.numChannels;
    const float* in0 = in && inChannels >= 1 ? channel(*in, 0) : nullptr;
    const float* in1 = in && inChannels >= 2 ? channel(*in, 1) : nullptr;

    if (!prepared) {
        for (int32 i = 0; i < outChannels; ++i) {
            float* o = out.channelBuffers32[i];
            if (!o) continue;
            if (outChannels == 1 && in0 && in1) {
                for (int32 k = 0; k < n; ++k) o[k] = 0.5f * (in0[k] + in1[k]);
                continue;
            }
            const float* source = inChannels >= 1 ? channel(*in, std::min(i, inChannels - 1)) : nullptr;
            if (source) {
                if (source != o) std::memmove(o, source, static_cast<std::size_t>(n) * sizeof(float));
            } else {
                std::fill(o, o + n, 0.0f);
            }
        }
        return;
    }

    float* out0 = out.channelBuffers32[0];
    float* out1 = outChannels >= 2 ? out.channelBuffers32[1] : nullptr;
    float* mono = monoBuffer.data();
    for (int32 offset = 0; offset < n; offset += maximumBlock) {
        const int32 chunk = std::min(n - offset, maximumBlock);
        if (in0 && in1) {
            for (int32 k = 0; k < chunk; ++k) mono[k] = 0.5f * (in0[offset + k] + in1[offset + k]);
        } else if (in0) {
            std::copy(in0 + offset, in0 + offset + chunk, mono);
        } else {
            std::fill(mono, mono + chunk, 0.0f);
        }

        processBlock(chunk);

        const float* left = leftBuffer.data();
        const float* right = rightBuffer.data();
        if (outChannels >= 2) {
            if (out0) std::copy(left, left + chunk, out0 + offset);
            if (out1) std::copy(right, right + chunk, out1 + offset);
            for (int32 i = 2; i < outChannels; ++i)
                if (float* o = out.channelBuffers32[i]) std::fill(o + offset, o + offset + chunk, 0.0f);
        } else if (out0) {
            for (int32 k = 0; k < chunk; ++k) out0[offset + k] = 0.5f * (left[k] + right[k]);
        }
    }
}

}  // namespace OlvarenVesh
