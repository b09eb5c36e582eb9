// The amp memory blob a saved state carries (knob values per channel, the
// last channel of each amp): parsed, then restored into a model of three
// channels for each state version that has blobs. Restored knob values must
// stay inside 0..1, and a blob written from the restored memory must parse.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "plugin/amp/params/amp_memory.h"
#include "plugin/amp/params/amp_param_model.h"

namespace {

const OlvarenVesh::AmpParamModel& model() {
    static const OlvarenVesh::AmpParamModel built = [] {
        std::vector<vesh::ChannelInfo> channels;
        const char* names[][3] = {{"gain", "bass", "treble"}, {"gain", "bass", "treble"}, {"drive", "tone", "level"}};
        for (int i = 0; i < 3; ++i) {
            vesh::ChannelInfo channel;
            channel.ampId = i < 2 ? "alpha" : "beta";
            channel.channelId = channel.ampId + "_" + std::to_string(i);
            for (const char* name : names[i]) {
                vesh::KnobInfo knob;
                knob.name = name;
                channel.knobs.push_back(knob);
            }
            channels.push_back(channel);
        }
        return OlvarenVesh::AmpParamModel::build(channels);
    }();
    return built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int activeSlot = data[0] % 3;
    const std::string_view blob = vesh::fuzz::textOf(data + 1, size - 1);
    OlvarenVesh::AmpMemoryRecords records;
    (void)OlvarenVesh::parseAmpMemory(blob, records);
    for (int version : {3, 4, 9}) {
        float values[OlvarenVesh::kAmpSlotKnobs];
        for (float& v : values) v = 0.5f;
        OlvarenVesh::AmpMemory memory;
        OlvarenVesh::restoreAmpMemory(model(), version, blob, activeSlot, values, memory);
        for (float v : values)
            if (!(v >= 0.0f && v <= 1.0f)) {
                std::fprintf(stderr, "version %d restored the knob value %g\n", version, static_cast<double>(v));
                std::abort();
            }
        const std::string written = OlvarenVesh::writeAmpMemory(model(), memory, activeSlot, values);
        OlvarenVesh::AmpMemoryRecords again;
        if (!OlvarenVesh::parseAmpMemory(written, again)) {
            std::fprintf(stderr, "a written blob did not parse\n");
            std::abort();
        }
    }
    return 0;
}
