#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/model/model_info.h"
#include "engine/model/parametric_wavenet.h"

namespace vesh {

// Largest amp model file read from disk; anything bigger is refused before
// it is parsed.
constexpr std::uintmax_t kMaxModelFileBytes = std::uintmax_t{256} * 1024 * 1024;

// Reads, parses and validates an amp model file. *out is replaced by a fresh
// record whose path is `file`. error may be null.
bool readModelFile(const std::filesystem::path& file, ModelInfo* out, std::string* error);

// Validates an amp model document and fills *out; the caller sets out->path
// first (it names the model in messages). error may be null.
bool parseModelInfo(const nlohmann::json& doc, ModelInfo* out, std::string* error);

// Writes "<file name of path>: <message>" (or "model: <message>" for an empty
// path) into *error when error is not null; always returns false.
// Builds the network of a validated model; null on failure, with the
// construction's message behind the model's prefix. error may be null.
std::unique_ptr<ParametricWaveNet> buildParametricWaveNet(const ModelInfo& info, std::string* error);

bool modelFileError(const std::filesystem::path& path, const std::string& message, std::string* error);

}  // namespace vesh
