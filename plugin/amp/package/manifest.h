#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace OlvarenVesh::veshamp {

// An amp has at most this many switches; variants hold one option entry each.
inline constexpr int kMaxAmpSwitches = 4;
inline constexpr int kMaxSwitchOptions = 4;
inline constexpr int kMaxManifestChannels = 32;

struct ManifestOption {
    std::string id;
    std::string label;
};

struct ManifestSwitch {
    std::string id;
    std::string label;
    bool channelScope = false;           // scope "channel" rather than "amp"
    std::vector<std::string> channels;   // only for channel scope, document order
    std::vector<ManifestOption> options;
    int defaultOption = 0;
};

struct ManifestKnob {
    std::string id;
    std::string label;
    float defaultValue = 0.5f;
    float trainLow = 0.0f;
    float trainHigh = 1.0f;
    bool shared = true;
    float displayMin = 0.0f;
    float displayMax = 10.0f;
    std::vector<std::string> channels;   // empty: the knob applies to every channel
};

struct ManifestVariant {
    // Entry j: chosen option of switch j, -1 when the variant does not name it.
    std::array<int, kMaxAmpSwitches> options{-1, -1, -1, -1};
    std::string ecoModel;
    std::string hqModel;
};

struct ManifestChannel {
    std::string id;
    std::string displayName;
    int order = 0;
    std::vector<ManifestVariant> variants;
    uint32_t scopeMask = 0;      // bit j: switch j applies to this channel
    uint32_t selectorMask = 0;   // bit j: switch j chooses among the variants
};

struct AmpManifest {
    std::string packageId;
    std::string version;
    std::string displayName;
    double sampleRate = 48000.0;
    int latencySamples = 0;
    std::vector<ManifestSwitch> switches;
    std::vector<ManifestKnob> knobs;
    std::vector<ManifestChannel> channels;
    std::string uiLayout;

    int channelIndex(std::string_view id) const;
    int switchIndex(std::string_view id) const;
    // The knobs, in manifest order, that apply to the channel.
    std::vector<std::reference_wrapper<const ManifestKnob>> knobsForChannel(
        const ManifestChannel& channel) const;
};

}  // namespace OlvarenVesh::veshamp
