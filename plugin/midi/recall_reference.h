#pragma once

#include <filesystem>
#include <string>

namespace OlvarenVesh {

// The text a preset recall slot holds: "factory:<category>/<file>" for a
// factory preset, else the path relative to the user presets root ("/"
// separators) when inside it, else the full path; empty for no preset.
std::string recallPresetReference(const std::filesystem::path& preset);
std::filesystem::path resolveRecallPreset(const std::string& reference);

// The same against given roots.
std::string recallPresetReference(const std::filesystem::path& preset, const std::filesystem::path& userRoot,
                                  const std::filesystem::path& factoryRoot);
// A "factory:" reference resolves only to a file exactly category/file
// below the factory root; anything reaching outside gives the empty path.
std::filesystem::path resolveRecallPreset(const std::string& reference, const std::filesystem::path& userRoot,
                                          const std::filesystem::path& factoryRoot);

}  // namespace OlvarenVesh
