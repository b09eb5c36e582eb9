#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/amp/amp_engine.h"
#include "engine/model/model_info.h"
#include "plugin/amp/catalogue/amp_catalogue.h"
#include "plugin/amp/package/manifest.h"
#include "plugin/amp/package/package_reader.h"

namespace OlvarenVesh {

// Builds the catalogue from the amp folders (ampSearchDirs) and the models
// folder (modelsDir). Never fails as a whole: every rejected, hidden or
// skipped file leaves one line in the log.
void scanInstalledAmps(AmpCatalogue& catalogue);

// The same over given folders; `catalogue.folders` becomes `ampFolders`.
void scanAmpSources(AmpCatalogue& catalogue, const std::vector<std::filesystem::path>& ampFolders,
                    const std::filesystem::path& modelsFolder);

// Turns one accepted package into channels, all or nothing: the first
// variant that does not load or does not match the manifest, or a package
// that would pass the channel limit, drops the whole package with one line.
// Every variant is loaded into slot 0 of the probe engine.
void addPackageChannels(AmpCatalogue& catalogue, veshamp::AmpPackage package, vesh::AmpEngine& probe);

// True when the model's knobs are the manifest's knobs for the channel, in
// order, by id and training range; a manifest without knobs accepts any.
// reason (may be null) says what differs.
bool matchesManifestKnobs(const vesh::ChannelInfo& info, const veshamp::AmpManifest& manifest,
                          const veshamp::ManifestChannel& channel, std::string* reason);

// A file name for the log, as UTF-8 text (bytes that are not UTF-8 become
// U+FFFD so the log stays valid text for the editor).
std::string logFileName(const std::filesystem::path& path);

}  // namespace OlvarenVesh
