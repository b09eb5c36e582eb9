#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace OlvarenVesh {

// Largest file readFileText accepts. Presets are small; a larger file is
// refused like an unreadable one rather than read into memory whole.
inline constexpr std::size_t kMaxPresetFileBytes = 16u * 1024u * 1024u;

// The whole file, byte for byte; false (text untouched) when it cannot be
// opened or read, is a folder, or holds more than kMaxPresetFileBytes.
bool readFileText(const std::filesystem::path& file, std::string& text);

// Writes through a temporary ".tmp" file beside the target and renames it
// over the target, creating missing parent folders, so the target is either
// the old file or the whole new one. On failure the temporary file is gone
// and `error` (when given) is "cannot write <path>".
bool writePresetFile(const std::filesystem::path& file, const std::string& text, std::string* error = nullptr);

// A preset document as the stores keep it: 2-space indent, invalid UTF-8
// replaced, final newline.
std::string presetFileText(const nlohmann::json& document);

}  // namespace OlvarenVesh
