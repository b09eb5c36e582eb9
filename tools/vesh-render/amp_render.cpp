/*
 * Plays a recording through an amp engine offline and measures how long that takes. renderAmp
 * turns knob names into indices, sets up a fresh engine, loads the channel and prepares it, then
 * hands over to playThrough, which feeds the samples in blocks. Every failure comes before
 * playThrough, so in that case the output and the report are left as they were.
 */
#include "tools/vesh-render/amp_render.h"

#include <algorithm>
#include <chrono>

#include "engine/amp/amp_engine.h"
#include "engine/model/model_file.h"

namespace vesh::render {

namespace {

// Knob names come from the channel's own file: the engine takes knob
// positions before loading, so the networks settle at them.
bool knobIndices(const AmpSettings& settings, std::vector<int>* indices, std::string* error) {
    ModelInfo info;
    // One file supplies the names: the eco model if there is one, otherwise the hq model.
    if (!readModelFile(settings.eco.empty() ? settings.hq : settings.eco, &info, error)) return false;
    for (const auto& [name, value] : settings.knobs) {
        auto it = std::find_if(info.knobs.begin(), info.knobs.end(), [&](const KnobInfo& k) { return k.name == name; });
        if (it == info.knobs.end()) {
            std::string known;
            for (const KnobInfo& k : info.knobs) known += (known.empty() ? "" : ", ") + k.name;
            *error = "the channel has no knob \"" + name + "\" (its knobs: " + (known.empty() ? "none" : known) + ")";
            return false;
        }
        // Added in the order of settings.knobs, so position i in both lists means the same knob;
        // renderAmp relies on this.
        indices->push_back(static_cast<int>(it - info.knobs.begin()));
    }
    return true;
}

}  // namespace

bool renderAmp(const AmpSettings& settings, const MonoAudio& in, MonoAudio* out, RenderReport* report,
               std::string* error) {
    std::vector<int> indices;
    if (!settings.knobs.empty() && !knobIndices(settings, &indices, error)) return false;

    std::unique_ptr<AmpEngine> engine = createAmpEngine();
    for (size_t i = 0; i < indices.size(); ++i) engine->setKnob(indices[i], settings.knobs[i].second);
    engine->setQuality(settings.quality);
    engine->setInputGainDb(settings.gainDb);
    if (!engine->loadChannel(0, settings.eco, settings.hq, error)) return false;
    // prepare puts the requested gain in force at once.
    engine->prepare(in.sampleRate, settings.block);

    playThrough(*engine, settings.block, in, out, report);
    return true;
}

// Expects a prepared engine and a block above zero, as pos would not advance otherwise.
void playThrough(AmpEngine& engine, int block, const MonoAudio& in, MonoAudio* out, RenderReport* report) {
    out->sampleRate = in.sampleRate;
    // Sized before the clock starts, so the time covers only the processing.
    out->samples.assign(in.samples.size(), 0.0f);
    const auto start = std::chrono::steady_clock::now();
    for (size_t pos = 0; pos < in.samples.size(); pos += static_cast<size_t>(block)) {
        // The last block may be shorter: 1000 samples in blocks of 512 are processed as 512 and
        // 488.
        const int n = static_cast<int>(std::min(in.samples.size() - pos, static_cast<size_t>(block)));
        engine.process(in.samples.data() + pos, out->samples.data() + pos, n);
    }
    report->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The output is as long as the input and is not shifted, so a caller that lines the two up
    // needs this figure.
    report->latencySamples = engine.latencySamples();
}

}  // namespace vesh::render
