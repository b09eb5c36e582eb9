#pragma once

// Fixtures for the catalogue tests: small amp models written as pairs into a
// models folder, and unsigned amp packages built around such models.

#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/amp/package/package_writer.h"
#include "tests/support/temp_dir.h"
#include "tools/amp_model_maker/amp_model_maker.h"

namespace vesh::test {

using nlohmann::json;

// A quick model of the small topology.
inline json smallModel(const std::string& channelId, const std::string& size,
                       const std::vector<std::string>& knobs = {"gain"}, std::uint64_t seed = 3) {
    vesh::ampmodel::ModelSpec recipe;
    recipe.channelId = channelId;
    recipe.knobs = knobs;
    recipe.topology = vesh::ampmodel::Topology::Small;
    recipe.size = size;
    recipe.seed = seed;
    return vesh::ampmodel::makeModelDocument(recipe);
}

inline json withAmp(json doc, const std::string& ampId) {
    doc["metadata"]["vesh"]["amp"] = {{"id", ampId}};
    return doc;
}

// Writes <dir>/<base>.eco.nam and <base>.hq.nam of one channel.
inline void writePair(const TempDir& dir, const std::filesystem::path& folder, const std::string& base,
                      const std::string& channelId, const std::vector<std::string>& knobs = {"gain"}) {
    dir.write(folder / (base + ".eco.nam"), smallModel(channelId, "eco", knobs).dump());
    dir.write(folder / (base + ".hq.nam"), smallModel(channelId, "hq", knobs, 4).dump());
}

// One channel of a package manifest with a single variant whose models
// declare `modelChannelId` (default "<id>_model").
struct PackageChannel {
    std::string id;
    std::string modelChannelId;
};

// A manifest of channels with one variant each and the knob "gain", plus
// the model files it names.
struct PackageContent {
    json manifest;
    std::map<std::string, std::string> files;
};

inline PackageContent simplePackage(const std::string& packageId, const std::string& version,
                                    const std::vector<PackageChannel>& channels,
                                    const std::vector<std::string>& knobs = {"gain"}) {
    PackageContent p;
    p.manifest = {{"schema", "vesh.amp/1"},
                  {"package_id", packageId},
                  {"version", version},
                  {"display_name", "Amp " + packageId},
                  {"sample_rate", 48000},
                  {"channels", json::array()},
                  {"knobs", json::array()}};
    for (const std::string& k : knobs) p.manifest["knobs"].push_back({{"id", k}, {"label", k}, {"default", 0.5}});
    for (const PackageChannel& c : channels) {
        const std::string model = c.modelChannelId.empty() ? c.id + "_model" : c.modelChannelId;
        const std::string eco = "models/" + c.id + ".eco.nam";
        const std::string hq = "models/" + c.id + ".hq.nam";
        p.manifest["channels"].push_back(
            {{"id", c.id}, {"display_name", c.id}, {"variants", {{{"models", {{"eco", eco}, {"hq", hq}}}}}}});
        p.files[eco] = smallModel(model, "eco", knobs).dump();
        p.files[hq] = smallModel(model, "hq", knobs, 4).dump();
    }
    return p;
}

// An unsigned community package file holding the manifest and files.
inline std::filesystem::path writePackage(const TempDir& dir, const std::filesystem::path& file,
                                          const PackageContent& content) {
    OlvarenVesh::veshamp::PackageFields fields;
    fields.packageId = content.manifest.value("package_id", "");
    fields.version = content.manifest.value("version", "");
    fields.displayName = content.manifest.value("display_name", "");
    fields.vendor = "Test Vendor";
    fields.kind = "community";
    fields.created = "2024-05-01T12:00:00Z";
    for (const auto& c : content.manifest["channels"]) fields.channels.push_back(c.value("id", ""));
    std::map<std::string, std::string> files = content.files;
    files["manifest.json"] = content.manifest.dump(2);
    std::vector<uint8_t> bytes;
    std::string message;
    if (!OlvarenVesh::veshamp::buildPackage(fields, files, nullptr, bytes, &message))
        throw std::runtime_error(message);
    return dir.write(file, std::string(bytes.begin(), bytes.end()));
}

}  // namespace vesh::test
