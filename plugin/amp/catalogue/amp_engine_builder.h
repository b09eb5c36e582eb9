#pragma once

#include <memory>
#include <string>

#include "engine/amp/amp_engine.h"
#include "plugin/amp/catalogue/amp_catalogue.h"

namespace OlvarenVesh {

// A new engine (fused kernels enabled first) with catalogue variant k in
// engine slot k. A variant that fails to load gets a silent stand-in channel,
// marked failed, in its slot so every later variant keeps its slot number
// and selecting it keeps the current amp playing, and adds one
// line "channel id: message\n" to errors (may be null). Never null.
std::unique_ptr<vesh::AmpEngine> buildAmpEngine(std::string* errors = nullptr);
std::unique_ptr<vesh::AmpEngine> buildAmpEngine(const AmpCatalogue& catalogue, std::string* errors);

// The model text of the stand-in: no knobs, all weights 0, so it plays
// silence. Its channel id is the failed channel's.
std::string silentChannelModel(const std::string& channelId);

}  // namespace OlvarenVesh
