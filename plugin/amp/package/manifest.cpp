/*
 * Finds channels and switches by id in linear scans and gathers the knobs that apply to a channel.
 * An index is a position in the manifest's vector, and -1 means the id is unknown.
 */
#include "plugin/amp/package/manifest.h"

#include <algorithm>

namespace OlvarenVesh::veshamp {

int AmpManifest::channelIndex(std::string_view id) const {
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i].id == id) return static_cast<int>(i);
    return -1;
}

int AmpManifest::switchIndex(std::string_view id) const {
    for (size_t i = 0; i < switches.size(); ++i)
        if (switches[i].id == id) return static_cast<int>(i);
    return -1;
}

std::vector<std::reference_wrapper<const ManifestKnob>> AmpManifest::knobsForChannel(
    const ManifestChannel& channel) const {
    // These references point into knobs, so they die when that vector grows or goes.
    std::vector<std::reference_wrapper<const ManifestKnob>> out;
    for (const auto& knob : knobs) {
        if (knob.channels.empty() ||
            std::find(knob.channels.begin(), knob.channels.end(), channel.id) != knob.channels.end())
            out.emplace_back(knob);
    }
    return out;
}

}  // namespace OlvarenVesh::veshamp
