#include "tools/vesh-render/catalogue_render.h"

#include <algorithm>

#include "plugin/amp/catalogue/amp_catalogue_access.h"
#include "plugin/amp/catalogue/amp_engine_builder.h"
#include "plugin/core/data_folders.h"

namespace vesh::render {

bool renderCatalogueChannel(int channel, const AmpSettings& settings, const vesh::tools::MonoAudio& in,
                            vesh::tools::MonoAudio* out, RenderReport* report, CatalogueChannel* played,
                            std::string* buildErrors, std::string* error) {
    const auto& channels = OlvarenVesh::ampChannels();
    played->channelCount = static_cast<int>(channels.size());
    if (channels.empty()) {
        std::string where;
        for (const auto& folder : OlvarenVesh::ampFolders())
            where += (where.empty() ? "" : ", ") + OlvarenVesh::pathToUtf8(folder);
        *error = "no amp channels installed (amp folders: " + (where.empty() ? std::string("none") : where) +
                 "; models folder: " + OlvarenVesh::pathToUtf8(OlvarenVesh::modelsDir()) + ")";
        return false;
    }
    if (channel < 0 || channel >= static_cast<int>(channels.size())) {
        *error = "--amp-channel " + std::to_string(channel) + " is out of range (channels 0.." +
                 std::to_string(channels.size() - 1) + ")";
        return false;
    }
    const OlvarenVesh::AmpChannel& c = channels[static_cast<std::size_t>(channel)];
    played->channelId = c.channelId;
    played->displayName = c.displayName;

    std::vector<int> indices;
    for (const auto& [name, value] : settings.knobs) {
        auto it = std::find_if(c.knobs.begin(), c.knobs.end(), [&](const KnobInfo& k) { return k.name == name; });
        if (it == c.knobs.end()) {
            std::string known;
            for (const KnobInfo& k : c.knobs) known += (known.empty() ? "" : ", ") + k.name;
            *error = "the channel has no knob \"" + name + "\" (its knobs: " + (known.empty() ? "none" : known) + ")";
            return false;
        }
        indices.push_back(static_cast<int>(it - c.knobs.begin()));
    }

    std::unique_ptr<AmpEngine> engine = OlvarenVesh::buildAmpEngine(buildErrors);
    played->engineSlot = OlvarenVesh::variantSlotForSwitches(channel, nullptr);
    if (played->engineSlot < 0 || played->engineSlot >= engine->slotCount()) {
        *error = "channel " + c.channelId + " has no playable variant";
        return false;
    }
    for (size_t i = 0; i < indices.size(); ++i) engine->setKnob(indices[i], settings.knobs[i].second);
    engine->setQuality(settings.quality);
    engine->setInputGainDb(settings.gainDb);
    engine->selectSlot(played->engineSlot);
    engine->prepare(in.sampleRate, settings.block);
    engine->snapToSelection();

    playThrough(*engine, settings.block, in, out, report);
    return true;
}

}  // namespace vesh::render
