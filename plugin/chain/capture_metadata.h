#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "engine/capture/nam_file_info.h"

namespace OlvarenVesh {

// The editor's metadata object of a capture: 20 keys, the any-rate flag left out.
nlohmann::json captureMetadataJson(const vesh::NamFileInfo& info, const std::string& variant);

// Short label of a NAM network's size ("A1 Standard", "A2 Lite", ...), the
// architecture name when no size is recognised, "" without an architecture.
// depth is 0 for a file; a slimmable container looks one level down.
std::string captureSizeClass(const nlohmann::json& document, int depth);
// Of a file's text; "" when it does not parse or classifying throws.
std::string captureSizeClassOfText(const std::string& text);

// A layer's "channels" (0 when absent or not a number) and the length of its
// "dilations" (0 when not an array); 0 for an index outside the array.
int layerChannels(const nlohmann::json& layers, std::size_t index);
int layerDilationCount(const nlohmann::json& layers, std::size_t index);

// Names of a slot status code: 1 "loading", 2 "ready", 3 "error", else "empty".
const char* slotStateName(int state);
// Peak in dB; -100 at or below 1e-5.
double peakToDb(float peak);

}  // namespace OlvarenVesh
