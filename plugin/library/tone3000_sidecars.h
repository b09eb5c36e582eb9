#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/library/library_folders.h"

namespace OlvarenVesh {

// Reading back the source records (".tone3000.json" sidecars) of the
// library's Tone3000 pack folders. Members of another JSON type read as
// missing; nothing here reports an error or throws.

constexpr std::size_t kSidecarEntryLimit = 2000;
constexpr std::uint64_t kSidecarByteLimit = 4194304;  // 4 MiB

// "Tone3000/<pack>" (the rel's own letter case) of a rel inside a pack
// folder; empty otherwise, and for a pack name beginning with '.'.
std::string tone3000PackFolder(std::string_view rel);

// The sidecar objects of one folder, newest "date" first; equal dates keep
// the enumeration order.
std::vector<nlohmann::json> readTone3000Sidecars(const std::filesystem::path& folder);

// {"page", "download", "date", "name", "how", "folder", "licences"}.
nlohmann::json tone3000InfoFromSidecar(const nlohmann::json& sidecar, std::string_view packFolder);

// The source info of the newest sidecar that lists the file, or null.
nlohmann::json tone3000SourceInfo(LibraryKind kind, std::string_view rel);

// a's "date" after b's, byte by byte; a missing or non-text date is "".
bool newerByDate(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace OlvarenVesh
