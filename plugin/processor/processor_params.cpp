/*
 * Connects the processor to its parameter table: single values, group defaults, and values read
 * from or written to a stream as floats. The amp selection is worked out from the same table.
 * Parameter 300 gives the channel and those from 314 on give the switch options, which together
 * pick an engine slot.
 */
#include "plugin/processor/olvaren_vesh_processor.h"

namespace OlvarenVesh {

bool OlvarenVeshProcessor::setParamValue(int32 id, double value) { return params.set(id, value); }

float OlvarenVeshProcessor::paramValue(int32 id) const { return params.value(id); }

void OlvarenVeshProcessor::setDefaultParamValues() { params.setDefaults(); }

void OlvarenVeshProcessor::setCabMicDefaults() { params.setCabMicDefaults(); }

void OlvarenVeshProcessor::setCaptureDefaults() { params.setCaptureDefaults(); }

void OlvarenVeshProcessor::setChainDefaults() { params.setChainDefaults(); }

bool OlvarenVeshProcessor::writeParamValue(Steinberg::IBStreamer& stream, int32 id) const {
    return stream.writeFloat(paramValue(id));
}

bool OlvarenVeshProcessor::readParamValue(Steinberg::IBStreamer& stream, int32 id) {
    float value = 0.0f;
    // A failed read leaves the parameter at its present value.
    if (!stream.readFloat(value)) return false;
    setParamValue(id, value);
    return true;
}

bool OlvarenVeshProcessor::readParamValueCounted(Steinberg::IBStreamer& stream, int32 id, int32& readSoFar,
                                                 int32 announced) {
    const bool announcedMore = readSoFar < announced;
    // Counts calls, not successful reads: with announced at 2, the third call returns false
    // without touching the stream.
    ++readSoFar;
    return announcedMore && readParamValue(stream, id);
}

OlvarenVeshProcessor::int32 OlvarenVeshProcessor::currentAmpChannel() const {
    const auto count = services.ampChannels ? services.ampChannels().size() : 0;
    return ampChannelFromValue(paramValue(300), static_cast<int32>(count));
}

OlvarenVeshProcessor::int32 OlvarenVeshProcessor::currentAmpVariant() const {
    if (!engine || channelKnobs.empty()) return -1;
    const int slots = engine->slotCount();
    if (slots < 1) return -1;
    const int32 channel = currentAmpChannel();
    if (channel < 0 || static_cast<std::size_t>(channel) >= channelKnobs.size()) return -1;
    int options[kAmpGroupSwitches];
    // The switches sit at consecutive ids, so option i comes from parameter 314 + i.
    for (int i = 0; i < kAmpGroupSwitches; ++i) options[i] = switchOptionFromValue(paramValue(314 + i));
    const int slot = services.variantSlotForSwitches ? services.variantSlotForSwitches(channel, options) : -1;
    // A slot past the engine's count becomes -1, while a negative answer passes through unchanged;
    // callers should test for below zero.
    return slot < slots ? slot : -1;
}

}  // namespace OlvarenVesh
