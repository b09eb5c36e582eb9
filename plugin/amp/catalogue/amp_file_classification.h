#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace OlvarenVesh {

// What the amp scan found in a file:
//   0 amp package (".veshamp" with the package magic)
//   1 amp model (".nam" whose metadata holds a "vesh" object)
//   2 NAM capture (".nam" with a config and a single input)
//   3 not usable
// `text`, when given, receives a short line for the scan's log.
int classifyAmpFile(const std::filesystem::path& file, std::string* text = nullptr);

// The ".nam" part of classifyAmpFile, over the whole file's text (1, 2 or 3).
int classifyNamModel(const std::string& document, std::string* text = nullptr);

// Largest ".nam" file that is read for classification, in bytes.
inline constexpr uint64_t kMaxNamFileBytes = 256ull * 1024 * 1024;

// Numeric order of dotted version texts (-1, 0, 1); a missing part counts as
// 0, so "1", "1.0" and "1.0.0" are equal and "1.10" orders after "1.9".
int compareDottedVersions(std::string_view a, std::string_view b);

}  // namespace OlvarenVesh
