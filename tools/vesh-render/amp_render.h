#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/amp/amp_engine.h"
#include "tools/common/mono_wav.h"

namespace vesh::render {

using tools::MonoAudio;

struct AmpSettings {
    std::string eco, hq;  // empty: that model is absent
    int quality = 0;      // 0 eco, 1 hq
    std::vector<std::pair<std::string, float>> knobs;  // name, position 0..1
    float gainDb = 0.0f;
    int block = 512;
};

struct RenderReport {
    int latencySamples = 0;
    double seconds = 0.0;  // wall time spent in process()
};

// Plays audio through one amp channel at the audio's own rate, knobs and
// gain in force from the first sample.
bool renderAmp(const AmpSettings& settings, const MonoAudio& in, MonoAudio* out, RenderReport* report,
               std::string* error);

// Plays the whole input through a prepared engine in blocks, timing only the
// process calls.
void playThrough(vesh::AmpEngine& engine, int block, const MonoAudio& in, MonoAudio* out, RenderReport* report);

}  // namespace vesh::render
