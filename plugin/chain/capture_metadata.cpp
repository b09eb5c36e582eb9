/*
 * Turns a capture's data into values for display: a metadata object, a short size label, a slot
 * state name and a peak level in dB. For the label, captureSizeClassOfText parses the text,
 * captureSizeClass branches on the architecture, and waveNetClass compares layer shapes read
 * through layerChannels and layerDilationCount. Those two answer 0 for a malformed layer, so odd
 * input ends in a plainer label. No state is kept between calls.
 */
#include "plugin/chain/capture_metadata.h"

#include <cmath>

#include "plugin/core/json_limits.h"

namespace OlvarenVesh {

using nlohmann::json;

json captureMetadataJson(const vesh::NamFileInfo& info, const std::string& variant) {
    // Every inner list is a pair that starts with a string, which makes the json library build an
    // object and not an array.
    return json{{"name", info.name},
                {"architecture", info.architecture},
                {"variant", variant},
                {"version", info.version},
                {"sampleRate", info.sampleRate},
                {"sampleRateKnown", info.sampleRateKnown},
                {"slimmable", info.slimmable},
                {"weights", info.weightCount},
                {"modeledBy", info.modeledBy},
                {"gearMake", info.gearMake},
                {"gearModel", info.gearModel},
                {"gearType", info.gearType},
                {"toneType", info.toneType},
                {"date", info.date},
                {"hasLoudness", info.hasLoudness},
                {"loudness", info.loudness},
                {"hasInputLevel", info.hasInputLevel},
                {"inputLevelDbu", info.inputLevelDbu},
                {"hasOutputLevel", info.hasOutputLevel},
                {"outputLevelDbu", info.outputLevelDbu}};
}

namespace {

// The pointer refers into layers, so it is valid only while that array lives unchanged.
const json* layerAt(const json& layers, std::size_t index) {
    if (!layers.is_array() || index >= layers.size()) return nullptr;
    const json& layer = layers[index];
    return layer.is_object() ? &layer : nullptr;
}

// With start position 0, rfind can match only at the beginning and does not scan the rest.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string waveNetClass(const json& layers, const std::string& architecture) {
    // One layer with 23 dilations and 8 channels gives "A2 Full"; with 5 channels it gives just
    // "A2".
    if (layers.size() == 1 && layerDilationCount(layers, 0) == 23) {
        switch (layerChannels(layers, 0)) {
        case 8: return "A2 Full";
        case 3: return "A2 Lite";
        default: return "A2";
        }
    }
    // The first layer must have twice the channels of the second: 16 and 8 give "A1 Standard".
    if (layers.size() == 2 && layerChannels(layers, 1) * 2 == layerChannels(layers, 0)) {
        switch (layerChannels(layers, 0)) {
        case 4: return "A1 Nano";
        case 8: return "A1 Feather";
        case 12: return "A1 Lite";
        case 16: return "A1 Standard";
        // Pairs such as 10 and 5, or 0 and 0 from unreadable layers, also pass the ratio test;
        // they get the architecture name.
        default: break;
        }
    }
    return architecture;
}

}  // namespace

int layerChannels(const json& layers, std::size_t index) {
    const json* layer = layerAt(layers, index);
    if (!layer) return 0;
    const auto it = layer->find("channels");
    if (it == layer->end() || !it->is_number()) return 0;
    const double channels = it->get<double>();
    // A value beyond int is no known size; 0 keeps the conversion defined.
    if (!std::isfinite(channels) || std::fabs(channels) > 2147483647.0) return 0;
    // The cast drops any fraction, so 8.5 counts as 8.
    return static_cast<int>(channels);
}

int layerDilationCount(const json& layers, std::size_t index) {
    const json* layer = layerAt(layers, index);
    if (!layer) return 0;
    const auto it = layer->find("dilations");
    return it != layer->end() && it->is_array() ? static_cast<int>(it->size()) : 0;
}

std::string captureSizeClass(const json& document, int depth) {
    if (!document.is_object()) return "";
    const auto arch = document.find("architecture");
    // A missing or non-string architecture becomes "", which matches neither special case below.
    const std::string architecture = arch != document.end() && arch->is_string() ? arch->get<std::string>() : "";
    const auto config = document.find("config");
    if (config == document.end() || !config->is_object()) return architecture;

    if (architecture == "SlimmableContainer") {
        const auto submodels = config->find("submodels");
        // The depth test ends the recursion: a container inside a container is not opened. The
        // emptiness test must come before back(), which is undefined on an empty array.
        if (depth > 0 || submodels == config->end() || !submodels->is_array() || submodels->empty())
            return "Slimmable";
        const json& last = submodels->back();
        // An entry may wrap its network under "model" or be the network itself.
        const json& model = last.is_object() && last.contains("model") ? last["model"] : last;
        const std::string inner = captureSizeClass(model, depth + 1);
        // Only the family is kept: a last submodel labelled "A2 Full" makes the container "A2".
        if (startsWith(inner, "A1")) return "A1";
        if (startsWith(inner, "A2")) return "A2";
        return inner.empty() ? "Slimmable" : inner;
    }
    if (architecture == "WaveNet") {
        const auto layers = config->find("layers");
        if (layers != config->end() && layers->is_array()) return waveNetClass(*layers, architecture);
    }
    return architecture;
}

std::string captureSizeClassOfText(const std::string& text) {
    try {
        const json document = parseJsonLimited(text);
        if (document.is_discarded()) return "";
        return captureSizeClass(document, 0);
    } catch (...) {
        return "";
    }
}

const char* slotStateName(int state) {
    switch (state) {
    case 1: return "loading";
    case 2: return "ready";
    case 3: return "error";
    default: return "empty";
    }
}

double peakToDb(float peak) {
    const double x = peak;
    // At the threshold the formula itself gives -100, so the floor joins without a jump. Zero and
    // NaN fail the comparison and never reach the logarithm.
    return x > 1e-5 ? 20.0 * std::log10(x) : -100.0;
}

}  // namespace OlvarenVesh
