/*
 * Turns a catalogue into an engine with each variant offered to its own slot. buildAmpEngine walks
 * channels and variants in the order numberVariants() counted them, and loadVariant picks files on
 * disk or package contents in memory as the source. A variant that fails does not stop the build:
 * its slot gets a generated silent model and is marked failed. The catalogue must therefore be
 * numbered before it comes here.
 */
#include "plugin/amp/catalogue/amp_engine_builder.h"

#include <nlohmann/json.hpp>

#include "plugin/amp/catalogue/amp_catalogue_access.h"

namespace OlvarenVesh {

namespace {

// Handed to the engine for a package model path that names no file.
const std::string& sharedEmptyText() {
    // Static, so the reference stays valid after the call; a local string would be gone.
    static const std::string empty;
    return empty;
}

// An empty path and a path absent from the package give the same empty text, so it is left to the
// engine to accept or refuse the missing half of a model pair.
const std::string& extracted(const veshamp::AmpPackage& package, const std::string& path) {
    if (path.empty()) return sharedEmptyText();
    const auto it = package.files.find(path);
    return it == package.files.end() ? sharedEmptyText() : it->second;
}

bool loadVariant(vesh::AmpEngine& engine, const AmpCatalogue& catalogue, const AmpChannel& channel,
                 const AmpVariant& variant, std::string& message) {
    // A negative index marks a model pair, which is loaded from its two file paths; other channels
    // take their models from the package's extracted files.
    if (channel.packageIndex < 0)
        return engine.loadChannel(variant.engineSlot, variant.ecoPath, variant.hqPath, &message);
    if (static_cast<std::size_t>(channel.packageIndex) >= catalogue.packages.size()) {
        message = "package index " + std::to_string(channel.packageIndex) + " out of range";
        return false;
    }
    const veshamp::AmpPackage& package = catalogue.packages[static_cast<std::size_t>(channel.packageIndex)];
    return engine.loadChannelFromMemory(variant.engineSlot, extracted(package, variant.ecoModelPath),
                                        extracted(package, variant.hqModelPath), variant.ecoModelPath,
                                        variant.hqModelPath, &message);
}

}  // namespace

// Builds the smallest network the format describes here. Its weights and head scale are zero, so
// the output is zero for any input.
std::string silentChannelModel(const std::string& channelId) {
    using nlohmann::json;
    const json film = {{"active", false}, {"shift", true}, {"groups", 1}};
    // The sizes of 1 fix how many weights are needed; changing one, or activating another part,
    // also changes the length of the weights list below.
    const json layer = {
        {"input_size", 1},
        {"condition_size", 1},
        {"channels", 1},
        {"bottleneck", 1},
        {"kernel_sizes", {1}},
        {"dilations", {1}},
        {"activation", {{{"type", "Tanh"}}}},
        {"gating_mode", {"none"}},
        {"head", {{"out_channels", 1}, {"kernel_size", 1}, {"bias", false}}},
        {"layer1x1", {{"active", true}, {"groups", 1}}},
        {"head1x1", {{"active", false}, {"out_channels", 1}, {"groups", 1}}},
        {"groups_input", 1},
        {"groups_input_mixin", 1},
        {"conv_post_film", film},
        {"activation_pre_film", film},
    };
    // Input rechannel 1, layer (conv 1 + bias 1, mixin 1, 1x1 1 + bias 1),
    // head 1, head scale 1: eight weights, all zero.
    const json doc = {
        {"version", "0.7.0"},
        {"architecture", "WaveNet"},
        {"config", {{"layers", json::array({layer})}, {"head", nullptr}, {"head_scale", 0.0}}},
        {"weights", std::vector<float>(8, 0.0f)},
        {"sample_rate", 48000},
        {"metadata",
         {{"vesh",
           {{"schema", "vesh.model/1"},
            {"channel_id", channelId.empty() ? std::string("unavailable") : channelId},
            {"size", "eco"},
            {"knobs", json::array()}}}}},
    };
    return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Failures are appended to errors, one line each, without clearing what is there; null drops them.
std::unique_ptr<vesh::AmpEngine> buildAmpEngine(const AmpCatalogue& catalogue, std::string* errors) {
    std::unique_ptr<vesh::AmpEngine> engine = vesh::createAmpEngine();
    engine->enableFusedKernels();
    for (const AmpChannel& channel : catalogue.channels) {
        for (const AmpVariant& variant : channel.variants) {
            // Fresh for each variant, so the text of an earlier failure cannot reappear under
            // another channel.
            std::string message;
            if (loadVariant(*engine, catalogue, channel, variant, message)) continue;
            if (errors) *errors += channel.channelId + ": " + message + "\n";
            // Slots are dense: without a channel here every later variant
            // would fail too. A silent stand-in keeps slot k on variant k;
            // marked failed, selecting it keeps the current amp playing.
            std::string ignored;
            // If variant 3 fails, slot 3 gets the silent model and variant 4 still loads into slot
            // 4. The message of this second load is dropped, as the real cause is already
            // recorded.
            engine->loadChannelFromMemory(variant.engineSlot, silentChannelModel(channel.channelId),
                                          std::string(), "unavailable.eco.nam", std::string(), &ignored);
            engine->markSlotFailed(variant.engineSlot);
        }
    }
    return engine;
}

// Uses the shared catalogue, so the first call may also run the scan of installed amps.
std::unique_ptr<vesh::AmpEngine> buildAmpEngine(std::string* errors) { return buildAmpEngine(ampCatalogue(), errors); }

}  // namespace OlvarenVesh
